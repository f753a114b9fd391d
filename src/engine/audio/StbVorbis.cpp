// The Ogg Vorbis decoder (stb_vorbis) is compiled here, once; AudioClip.cpp uses its functions.
#include <stb/stb_vorbis.h>
