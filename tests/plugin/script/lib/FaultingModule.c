/* A native Lua module whose opener faults: require("faulting") writes
   through a null pointer. */
struct lua_State;

int luaopen_faulting(struct lua_State* state)
{
    (void)state;
    volatile int* nowhere = 0;
    *nowhere = 1;
    return 0;
}
