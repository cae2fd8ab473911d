/* A native Lua module whose opener faults: require("faulting") writes
   through a null pointer. The undefined-behaviour checks are left out of it:
   that sanitizer would report the store before the fault reaches the
   guard. */
struct lua_State;

__attribute__((no_sanitize("undefined"))) int luaopen_faulting(struct lua_State* state)
{
    (void)state;
    volatile int* nowhere = 0;
    *nowhere = 1;
    return 0;
}
