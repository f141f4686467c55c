/*
 * Lists the device panels' textures, each with a name, a pixel size and a function that paints it.
 * DevicePanelTextures only collects these entries in one vector; the painting sits in lambdas that
 * take an Image and do their work when called with one. Buttons, boxes and tabs go through Face,
 * which turns the name of a look into colours, while the headers, icons, background and fade are
 * painted in place.
 */
#include "devicepaneltex.h"

#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kEdge = C(0.36f, 0.52f, 0.68f);
const Rgba kBright = C(0.70f, 0.85f, 1.0f);
const Rgba kClear = C(0, 0, 0, 0);

// A button face by look: "" normal, "Dis", "Hov", "Load" (also "Sel").
void Face(Image& im, const std::string& look) {
    const float w = float(im.Width()), h = float(im.Height());
    // The tests below overwrite these defaults, so an empty or unknown look keeps the normal face.
    // In each test a comma joins the two assignments into one statement, so both depend on the if.
    Rgba fill = C(0.10f, 0.20f, 0.32f, 0.9f), edge = kEdge;
    if (look == "Dis") fill = C(0.08f, 0.08f, 0.10f, 0.8f), edge = C(0.3f, 0.3f, 0.3f);
    if (look == "Hov") fill = C(0.25f, 0.50f, 0.80f, 0.95f), edge = kBright;
    if (look == "Load" || look == "Sel") fill = C(0.20f, 0.60f, 0.30f, 0.95f), edge = kBright;
    im.Fill(kClear);
    im.Box(0, 0, w, h, fill);
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, edge);
}

}  // namespace

std::vector<PlanetTexture> DevicePanelTextures() {
    std::vector<PlanetTexture> t;
    auto add = [&t](const std::string& name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({name, w, h, std::move(paint)});
    };
    const std::string mp = "Gui\\Tactics\\ManualPanel\\";
    for (const char* piece : {"BlockHeadLeft", "BlockHeadTile", "BlockHeadRight"})
        add(mp + piece, piece[9] == 'T' ? 16 : 4, 14, [](Image& im) {
            im.Fill(C(0.12f, 0.22f, 0.36f, 0.95f));
            im.Box(0, float(im.Height()) - 1, float(im.Width()), float(im.Height()), kEdge);
        });
    // The painters capture look by value because the string ends with its pass of the loop, while
    // the painter is kept in the list.
    for (const std::string look : {"", "Dis", "Hov", "Load"}) {
        add(mp + "ShieldBtn" + look, 96, 20, [look](Image& im) { Face(im, look); });
        add(mp + "WeapBtnLeft" + look, 90, 13, [look](Image& im) { Face(im, look); });
        add(mp + "WeapBtnRight" + look, 90, 13, [look](Image& im) { Face(im, look); });
        add(mp + "EngineBtn" + look, 100, 13, [look](Image& im) { Face(im, look); });
    }
    for (const std::string look : {"", "Dis", "Hov"}) {
        add(mp + "BoxLeft" + look, 16, 13, [look](Image& im) { Face(im, look); });
        add(mp + "BoxRight" + look, 16, 13, [look](Image& im) { Face(im, look); });
    }
    const std::string mv = mp + "MovePanel\\";
    add(mv + "PanelBkg", 156, 90, [](Image& im) {
        const float w = float(im.Width()), h = float(im.Height());
        im.Fill(C(0.05f, 0.09f, 0.15f, 0.85f));
        im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, kEdge);
        im.Line(21, 40, 137, 40, 1, kEdge);  // the distance scale
    });
    add(mv + "EnemyShipIcon", 12, 10, [](Image& im) {
        im.Fill(kClear);
        im.Disc(6, 5, 4, C(0.9f, 0.3f, 0.2f));
    });
    add(mv + "OwnShipIcon", 12, 10, [](Image& im) {
        im.Fill(kClear);
        im.Disc(6, 5, 4, kBright);
    });
    add(mv + "Btn", 42, 14, [](Image& im) { Face(im, ""); });
    add(mv + "BtnSel", 42, 14, [](Image& im) { Face(im, "Sel"); });
    add(mv + "BtnHov", 42, 14, [](Image& im) { Face(im, "Hov"); });
    for (int i = 1; i <= 3; ++i)
        add(mv + "Btn" + std::to_string(i) + "Icon", 16, 10, [i](Image& im) {
            // With i = 1 three chevrons start at x 2, 6 and 10, and the last has its tip at 14 of
            // 16 pixels; with i = 3 there is one.
            im.Fill(kClear);
            // One to three chevrons: the nearer the range, the more.
            for (int k = 0; k < 4 - i; ++k) im.Line(2 + 4 * float(k), 1, 6 + 4 * float(k), 5, 1.5f, kBright),
                                              im.Line(6 + 4 * float(k), 5, 2 + 4 * float(k), 9, 1.5f, kBright);
        });
    const std::string ed = "Gui\\Tactics\\EnemyShipDevices\\";
    add(ed + "fade", 64, 64, [](Image& im) {
        // Alpha grows from 0 in the top row to 0.7 * 63 / 64, about 0.69, in the bottom row. The
        // divisor 64 repeats the listed height and has to change with it.
        for (int y = 0; y < im.Height(); ++y)
            for (int x = 0; x < im.Width(); ++x) im.Set(x, y, C(0.15f, 0.10f, 0.05f, 0.7f * float(y) / 64.0f));
    });
    add(ed + "Tab", 97, 14, [](Image& im) { Face(im, ""); });
    add(ed + "TabSel", 97, 14, [](Image& im) { Face(im, "Sel"); });
    add(ed + "TabHov", 97, 14, [](Image& im) { Face(im, "Hov"); });
    add(ed + "DevBtn", 100, 9, [](Image& im) { Face(im, ""); });
    add(ed + "DevBtnDis", 100, 9, [](Image& im) { Face(im, "Dis"); });
    add(ed + "DevBtnHov", 100, 9, [](Image& im) { Face(im, "Hov"); });
    // Shield component icons: a ring with the component's mark.
    const char* comps[5] = {"power", "partivles", "bomber", "mask", "projectiles"};
    for (int i = 0; i < 5; ++i)
        add(std::string("icons\\") + comps[i] + "_shield", 16, 11, [i](Image& im) {
            im.Fill(kClear);
            im.Ring(8, 5.5f, 3, 5, C(1, 1, 1));
            // Component i gets i + 1 dots in the bottom row. The fifth has them at x 2, 5, 8, 11
            // and 14, which just fits the width of 16.
            for (int k = 0; k <= i; ++k) im.Set(2 + 3 * k, 10, C(1, 1, 1));
        });
    return t;
}
