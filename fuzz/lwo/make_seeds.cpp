// Writes the seed files of the LightWave fuzz targets:
//   lwo_make_seeds <folder for object seeds> <folder for scene seeds>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzzobjects.h"

namespace {

// The file is replaced if it exists, but its folder must already be there: a failed open leaves
// the stream in a failed state, so the write does nothing and the result is false.
bool Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps every 0x0A byte as it is, in the objects and in the scene text that
    // PutText sends through here.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool PutText(const std::string& path, const std::string& text) {
    return Put(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lwo_make_seeds OBJECT_SEED_FOLDER SCENE_SEED_FOLDER\n");
        return 2;
    }
    std::string lwo = std::string(argv[1]) + "/", lws = std::string(argv[2]) + "/";
    bool ok = Put(lwo + "ship.lwo", fuzzobjects::Ship().Bytes());
    {
        LwoWriter w;
        int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), c = w.Point(0, 0, 1);
        w.Polygon({a, b, c}, "");
        // The &= evaluates its right side even when ok is already false, so one failed write does
        // not stop the later seeds.
        ok &= Put(lwo + "untagged.lwo", w.Bytes());
    }
    {
        // The old format: points, surface names, one polygon, one surface.
        const uint8_t old[] = {
            'F', 'O', 'R', 'M', 0,   0, 0, 102, 'L', 'W', 'O', 'B', 'P', 'N',  'T',  'S',  0,   0, 0,
            36,  0,   0,   0,   0,   0, 0, 0,   0,   0,   0,   0,   0,   0x3F, 0x80, 0,    0,   0, 0,
            0,   0,   0,   0,   0,   0, 0, 0,   0,   0,   0,   0,   0,   0,    0x3F, 0x80, 0,   0, 'S',
            'R', 'F', 'S', 0,   0,   0, 6, 'H', 'u', 'l', 'l', 0,   0,   'P',  'O',  'L',  'S', 0, 0,
            0,   10,  0,   3,   0,   0, 0, 1,   0,   2,   0,   1,   'S', 'U',  'R',  'F',  0,   0, 0,
            14,  'H', 'u', 'l', 'l', 0, 0, 'F', 'L', 'A', 'G', 0,   2,   1,    4};
        // The sizes in the bytes are big-endian and must follow any edit: FORM holds 102, the
        // array's 110 bytes less the 8 of its own header, and PNTS holds 36, three points of three
        // 4-byte floats. POLS counts surfaces from 1, points from 0.
        ok &= Put(lwo + "old.lwo", std::vector<uint8_t>(old, old + sizeof old));
    }
    // Item numbers are hexadecimal, a leading 1 for objects and then an index from 0 in load
    // order, nulls included: 10000000 is the first ship line, 10000001 the second. Object paths
    // need "ship" in them, or the loader in lws_fuzz.cpp returns null.
    ok &= PutText(lws + "ship.lws",
                  "LWSC\n3\n\nFramesPerSecond 30\n"
                  "LoadObjectLayer 1 Objects/ship.lwo\nPivotPosition 0 1 0\n"
                  "ObjectMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n"
                  "  Key 1 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                  "LoadObjectLayer 2 Objects/ship.lwo\nParentItem 10000000\n"
                  "LoadObjectLayer 3 Objects/ship.lwo\nParentItem 10000000\n"
                  "AddNullObject mount\nParentItem 10000001\nPolygonSize (envelope)\n{ Envelope\n  1\n"
                  "  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                  "LoadObjectLayer 1 Objects/ship #anim fire 30 60#.lwo\n"
                  "LightName Sun\nLightIntensity 0.8\nLensFlare\n"
                  "CameraName Cam\nZoomFactor 3.2\nTargetItem 10000000\n");
    // Here a is 10000000 and b is 10000001, so each is the other's parent and a walk up the
    // parents never meets a root.
    ok &= PutText(lws + "circle.lws",
                  "AddNullObject a\nParentItem 10000001\nAddNullObject b\nParentItem 10000000\n");
    if (!ok) {
        std::fprintf(stderr, "lwo_make_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
