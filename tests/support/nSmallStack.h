#pragma once
// OnSmallStack: runs f on a thread of its own whose stack is small (256 KB), and waits for it.
// Work that recursed once per level of a deep tree would overflow it and end the test program.
// False when the thread could not be started.

#include <pthread.h>

template<class F> bool OnSmallStack(F f)
{
    struct Call
    {
        static void* Run(void* self)
        {
            (*static_cast<F*>(self))();
            return 0;
        }
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, &Call::Run, &f) == 0;
    pthread_attr_destroy(&attributes);
    return started && pthread_join(thread, 0) == 0;
}
