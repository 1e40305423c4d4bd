#ifndef N_SCRIPTSTACK_H
#define N_SCRIPTSTACK_H

#include <cstddef>
#include <cstdint>

// The native stack the script library runs on. The library recurses as deep as the scripts'
// data goes when it releases a chain of tables or arrays, and when it collects one: a chain of a
// million links takes hundreds of MB of stack, far more than a thread's. So the script machine
// runs its work (compiling, calls into the scripts, releasing values, closing) on a stack of
// its own, on the same thread: a region reserved as large as the scripts' memory may make such
// a chain, whose pages the system gives only as they are touched.
namespace nScriptStack {

// Stack bytes a release or collection may take for each byte the script library holds, from
// the deepest chains a script can make for its memory (arrays of one value).
uint64_t BytesForHeap(uint64_t heapBytes);

// The script stack of this thread holds at least bytes from its next run on (the largest
// asked for counts; by default what the default 1 GB of script memory needs).
void Reserve(uint64_t bytes);

// Runs fn(context) on this thread's script stack, made or made larger (when not in use) to hold
// what was reserved; at once when it already runs there. Where the system gives no such region (an
// address-space limit), the largest it gives, and the thread's own stack when none. Its pages
// past the first few MB go back to the system when a run returns from deep down. An exception
// fn throws (memory the system refused) leaves Run as it left fn, on the caller's stack.
void Run(void (*fn)(void*), void* context);

// True while this thread runs on its script stack.
bool IsRunning();

// Bytes of stack left below the caller on the stack it runs on (the script stack or the
// thread's own); 0 when not known.
uint64_t Left();

// For measuring what the library takes (on the script stack; 0 and nothing done elsewhere):
// Drop gives back the pages below the caller's frame, Touched is how far below the caller's frame
// pages were touched since.
void Drop();
uint64_t Touched();

}  // namespace nScriptStack

// The same for any callable: f() on the script stack, its result.
template<class R, class F>
R RunOnScriptStack(F f)
{
    struct Call
    {
        F* f;
        R result;
    } call = {&f, R()};
    nScriptStack::Run([](void* context) { Call* c = static_cast<Call*>(context); c->result = (*c->f)(); }, &call);
    return call.result;
}
template<class F>
void RunOnScriptStack(F f)
{
    nScriptStack::Run([](void* context) { (*static_cast<F*>(context))(); }, &f);
}

#endif
