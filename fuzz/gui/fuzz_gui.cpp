// Legacy GUI window files (".gui") and container templates (".cont") from
// outside. Input errors leave through the hook instead of ending the run;
// anything else (a crash, a sanitizer report, a leak, a hang) is a fault.
//
// The first byte chooses the reader: even a window file, odd a template;
// the rest is the file. A loaded window is opened, ticked and asked a few
// messages without a device (no geometry is kept).

#include <cstdint>
#include <memory>

#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

GUISpace* Space() {
    static GUISpace* space = [] {
        static CVDisk disk;
        disk.Init();
        VDisk = &disk;
        SetInputErrorHook(Throw);
        auto* s = new GUISpace(nullptr, nullptr);
        // One template for "PreDefined" to find.
        CVReader r(&disk);
        const char text[] = "0 0 50 40\nRECT \"r\" 0 0 10 10\nEND\n";
        r.OpenMemory("t.cont", text, sizeof text - 1);
        s->containers.push_back(GUIContainer::LoadTemplate(s, "box", r));
        return s;
    }();
    return space;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    GUISpace* space = Space();
    CVReader r(VDisk);
    r.OpenMemory("fuzz.gui", data + 1, size - 1);
    try {
        if (data[0] & 1) {
            delete GUIContainer::LoadTemplate(space, "fuzz", r);
        } else {
            std::unique_ptr<GUIWindow> w(LoadGUIWindowFrom(space, "fuzz", nullptr, r));
            for (GUIComponent* c = w->first; c; c = c->nextInWindow) c->Open();
            w->Open();
            w->Tick(0.25f);
            w->HandleMessage(10, 10, GUIMSG_MOVE, 0);
            w->HandleMessage(10, 10, GUIMSG_LDOWN, 0);
            w->HandleMessage(10, 10, GUIMSG_KEYDOWN | (65 << 16), 0);
            w->Tick(2.5f);
        }
    } catch (const InputErrorSeen&) {
    }
    return 0;
}
