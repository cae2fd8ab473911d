
import struct
M=(1<<64)-1
def fnv(name):
    h=14695981039346656037
    for b in name.encode('utf-16-le'):
        h=((h^b)*1099511628211)&M
    return h
def item_hash(name,den,mn,mx):
    h=fnv(name); m=0xFFFFFFFF
    return ((((((den<<8)&m)^(mx&m))<<8)&m)^(h>>32)^(mn&m)^(h&m))&m
def sx(v):
    v&=0xFFFFFFFF
    return (v-(1<<32) if v>=1<<31 else v)&M
def noise(seed,k):
    C1,C2,C3,C4=0x137BD137BD137BD1,0x37BD137BD137BD13,0x7BD137BD137BD137,0xBD137BD137BD137B
    s=sx(seed);n=sx(k)
    a=(n*97553+s*135829)&M
    b=((((a<<17)&M)^a^C1)+s)&M
    c=(((b>>19)^b^C2)+n)&M
    d=((((c<<41)&M)^c^C3)+s)&M
    e=(((d>>47)^d^C4)+n)&M
    f=(e*97555-(e//135829)*135829)&M
    g=((f<<17)&M)^f^C1
    h=(g>>19)^g^C2
    j=((h<<41)&M)^h^C3
    r=((j>>47)^j^C4)%4294967297
    fr=struct.unpack('f',struct.pack('f',float(r)))[0]
    return struct.unpack('f',struct.pack('f',fr*2.0**-32))[0]
def smooth(a,b,c):
    d=c-a; s=(b-c)**2+(a-b)**2; q=d*d+s
    return b if q<1 else b+0.5*s*d/q
def bez(p0,p1,p2,p3,t):
    u=1-t
    return u*u*u*p0+3*u*u*t*p1+3*u*t*t*p2+t*t*t*p3
name='中心X'; den=100; mn=-5000*100; mx=5000*100
lo,hi=-3.5,250.25; index,start,layer,period=3,120,4,15
seed=(item_hash(name,den,mn,mx)^((((index<<8)^start)<<8)&0xFFFFFFFF)^layer)&0xFFFFFFFF
print(item_hash(name,den,mn,mx))
for off in range(0,61,4):
    x=off/period; n=int(x); t=x-n; rg=hi-lo
    P=[lo+noise(seed,k)*rg for k in (n-1,n,n+1,n+2)]
    print(repr(bez(P[1],smooth(P[0],P[1],P[2]),smooth(P[3],P[2],P[1]),P[2],t)))
