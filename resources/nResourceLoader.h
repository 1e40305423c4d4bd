#ifndef N_RESOURCELOADER_H
#define N_RESOURCELOADER_H

#include <cstdint>

class nOrvex;
class nMetaTag;
class nGeometry;
class nTexture;
class nPicture;
class nSound;
struct nPictureLoadLimit;

// The engine's loaders of named resources, which the engine hub's loader operations forward to;
// the geometry and material readers load LOD and shadow proxies and stage textures through them
// too, and so does the Bullet world the geometries of its convex and mesh shapes.
// Each works on the engine's current resource cache (none: nothing is cached), drives the
// engine's hooks, core listeners and progress interface, brackets the work of a resource it makes
// anew as a load (nOrvexLoad; a cache hit is none), and sets fresh geometries, textures and sounds
// up when the engine's automatic set-up is on. Resources are named with the
// normalised form of the name asked for, so every spelling of one path shares one entry.
// A NULL name gives NULL; otherwise only an allocation failure does: a missing or unreadable
// file still gives an (empty) object, cached like any other. Cached objects are returned
// without a new reference: a caller that keeps one takes its own. Main thread only.

// collision: the list of geometries used only for collision shapes, never set up.
// bypass: neither read nor add to the cache.
// askedBy: the tag of a file that names the resource (a scene's "Geometry", a material's
// "Texture"): the line of a load that fails names its file and line, "[!] In file 'level.nms',
// line 9: Failed to load geometry 'models/crate.nml'." (NULL: the resource's name alone).
nGeometry* LoadGeometry(nOrvex* engine, const char* name, bool collision, bool bypass, const nMetaTag* askedBy = 0);
// secondary: the second texture list, never set up. Only a file not found calls the
// texture-missing hook; one the picture codecs refuse stays an empty texture (their line says why).
nTexture* LoadTexture(nOrvex* engine, const char* name, bool secondary, bool bypass, const nMetaTag* askedBy = 0);
// No file search, no missing-file hook. With a limit, a picture past it is refused before it is
// decoded, without a line (the caller's says why; limit->overTotal and its size tell it): it
// comes back empty and is not cached, so that a later load may find room.
nPicture* LoadPicture(nOrvex* engine, const char* name, bool bypass, nPictureLoadLimit* limit = 0);
// Always cached; without a current cache the caller owns the sound. A file found that is no
// sample gives a sound without samples and "[!] Failed to load sound from '<path>'." after the
// reader's line.
nSound* LoadSound(nOrvex* engine, const char* name);
// Names the texture after path and fills it from the picture codecs, else from the current
// renderer; hook 5 on success. A file the codecs refuse (their line says why) is not handed to
// the renderer.
bool SetTextureContent(nOrvex* engine, nTexture* texture, const char* path, const nMetaTag* askedBy = 0);

#endif
