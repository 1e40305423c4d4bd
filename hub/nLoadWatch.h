#ifndef N_LOADWATCH_H
#define N_LOADWATCH_H

// Told when the engine begins and ends loading a resource it did not have (a cache hit is no
// load): reading and decoding its file, building it and setting it up, a scene's or an
// instance's file with everything it loads in turn. Loads nest (a scene loads its geometries, a
// geometry its textures); each begin has its end. Set with nOrvex::SetLoadWatch, not owned.
class nLoadWatch
{
public:
    virtual void OnLoadBegin() = 0;
    virtual void OnLoadEnd() = 0;
    virtual ~nLoadWatch() {}
};

#endif
