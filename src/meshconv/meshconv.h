#pragma once
/* meshconv: converts LightWave objects and scenes into the game's mesh files
 * (".msh") and images into its texture files (".tex").
 *
 * The library is a shared object (libquarn_meshconv.so) that outside tools
 * load with dlopen or link against; the three functions below are exported
 * with plain C linkage. Calls must not overlap: the library keeps one global
 * texture state (calls are serialised by a lock, so overlapping calls wait).
 * Each function may be called from any thread. Once loaded, the library
 * stays loaded: dlclose leaves it in place, as the threads that compress
 * textures outlive the call.
 *
 * Output files are written to a temporary file beside the target and renamed
 * over it only when the whole file was written; a failed conversion leaves
 * no output file behind (an older file of that name stays untouched).
 *
 * Paths may use "/" or "\" as separators; each folder and file name is also
 * found when its letters differ in case from the name on disk.
 */
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* Room the caller must give to `errorText`: every message, including those
 * that quote a file or item name (names are cut to fit), ends within it. */
#define MESHCONV_ERROR_TEXT_SIZE 512
/* Room the caller must give to `objectFolder` of LWO_LWSComps; a scene whose
 * folder text does not fit is refused. */
#define MESHCONV_PATH_SIZE 4096
/* Rows the caller must give to `names` of LWO_LWSComps; a row holds a name
 * of up to 30 characters and its terminating NUL. */
#define MESHCONV_MAX_COMPONENTS 100
#define MESHCONV_COMPONENT_NAME_SIZE 31

/* LWO_Convert flag bits. */
#define MESHCONV_FLAG_KEEP 0x1          /* kept with the settings, changes nothing */
#define MESHCONV_FLAG_FLAT_SPECULAR 0x2 /* specular 0.5, glossiness 0.4 on every surface */
#define MESHCONV_FLAG_DECALS 0x4        /* build decal geometry for every level */

#ifdef __cplusplus
extern "C" {
#endif

/* Converts a LightWave object (".lwo") or scene (any other extension) into a
 * mesh file. Returns 0 on success, 1 on failure with a message in errorText
 * (at least MESHCONV_ERROR_TEXT_SIZE bytes). */
int LWO_Convert(const char* outPath, const char* inPath, uint32_t flags, char* errorText);

/* Converts an image into a texture file. kind: 0 32-bit, 1 16-bit, 2 DXT,
 * 3 frame sequence packed into a 24-bit BMP atlas. alphaPath may be null or
 * empty. normalFormat 0..2 selects the normal-map storage; heightPercent is
 * the normal map's height scale in percent. Returns 0 on success, 1 on
 * failure with "cannot read input" / "cannot write output" in errorText. */
int TEX_Convert(const char* outPath, const char* inPath, const char* alphaPath, int kind, bool makeMips,
                bool normalMap, int normalFormat, int heightPercent, bool invertAlpha, char* errorText);

/* Lists the distinct object files that a scene loads. objectFolder receives
 * the scene's folder followed by "..\obj\" (MESHCONV_PATH_SIZE bytes), names
 * one file name per 31-byte row (MESHCONV_MAX_COMPONENTS rows), *count the
 * rows filled. Returns 1 on success, 0 on failure (unreadable scene, more
 * than MESHCONV_MAX_COMPONENTS names, a name longer than 30 characters). */
int LWO_LWSComps(const char* scenePath, char* objectFolder, char (*names)[MESHCONV_COMPONENT_NAME_SIZE],
                 int* count);

/* Function types for callers that bind with dlsym. */
typedef int (*LWO_ConvertFn)(const char*, const char*, uint32_t, char*);
typedef int (*TEX_ConvertFn)(const char*, const char*, const char*, int, bool, bool, int, int, bool, char*);
typedef int (*LWO_LWSCompsFn)(const char*, char*, char (*)[MESHCONV_COMPONENT_NAME_SIZE], int*);

#ifdef __cplusplus
}
#endif
