/*
 * Builds the star map's panel textures: buttons, info and details panels, connecting pipes, small
 * icons and the diary's background and grey cards. StarMapPanelTextures only collects names, sizes
 * and paint functions; the pictures are drawn when those functions are called. Buttons share
 * Plate, which picks its colours by look number, while the panel pieces share the colours below.
 * Pieces that meet on screen leave out the rim on their common side, so their measures depend on
 * each other.
 */
#include "smpanelstex.h"

#include <string>

#include "savestex.h"

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
const Rgba kWhite = C(1, 1, 1);
const Rgba kClear = C(1, 1, 1, 0);
// Besides filling the panels, this colour draws the dark letter on the info icon's disc.
const Rgba kPanel = C(0.05f, 0.1f, 0.17f, 0.9f);
const Rgba kEdge = C(0.3f, 0.55f, 0.75f);
const Rgba kPipe = C(0.35f, 0.52f, 0.68f);

// A filled plate with a rim; the look number brightens it (0 normal,
// 1 hover, 2 pressed, 3 disabled).
void Plate(Image& im, int look) {
    // look indexes both tables without a check, so it must be 0 to 3, and the two tables must keep
    // the same order.
    const Rgba face[4] = {C(0.06f, 0.14f, 0.24f), C(0.12f, 0.26f, 0.40f), C(0.30f, 0.24f, 0.05f),
                          C(0.10f, 0.10f, 0.10f)};
    const Rgba rim[4] = {kEdge, kWhite, C(1.0f, 0.8f, 0.3f), C(0.3f, 0.3f, 0.3f)};
    im.Fill(face[look]);
    im.Frame(0, 0, float(im.Width()), float(im.Height()), 1.5f, rim[look]);
}

}  // namespace

std::vector<PlanetTexture> StarMapPanelTextures() {
    std::vector<PlanetTexture> t;
    const std::string sm = "Gui\\StarMap\\";
    // The diary's pieces share the folder (and its spelling) of the cards
    // the load screen uses: names resolve without regard to case, but two
    // folders whose names differ only in case cannot both be found.
    const std::string diary = "Gui\\Starmap\\Diary\\";
    // The position in this table is the look number for Plate, so "Sel" gets the amber pressed
    // plate.
    const char* const looks[3] = {"", "Hov", "Sel"};
    for (int l = 0; l < 3; ++l) {
        for (const char* b : {"BtnTact", "BtnAstro"})
            t.push_back({sm + b + looks[l], 96, 16, [l](Image& im) { Plate(im, l); }});
        for (const char* b : {"BtnLeft", "BtnRight"})
            t.push_back({diary + b + looks[l], 110, 18, [l](Image& im) { Plate(im, l); }});
    }
    // A corner that joins a pipe from the left to one going down: both arms are 4 pixels thick and
    // overlap in the square from 2 to 6.
    t.push_back({sm + "PipeTR", 8, 8, [](Image& im) {
                     im.Fill(kClear);
                     im.Box(0, 2, 6, 6, kPipe);
                     im.Box(2, 2, 6, float(im.Height()), kPipe);
                 }});
    t.push_back({"Gui\\TreeBtnMinus", 12, 12, [](Image& im) {
                     im.Fill(kClear);
                     im.Frame(0, 0, 12, 12, 1, kWhite);
                     im.Box(3, 5, 9, 7, kWhite);
                 }});
    // Repeats the minus button's frame and bar and adds an upright, so that switching between the
    // two moves nothing else.
    t.push_back({"Gui\\TreeBtnPlus", 12, 12, [](Image& im) {
                     im.Fill(kClear);
                     im.Frame(0, 0, 12, 12, 1, kWhite);
                     im.Box(3, 5, 9, 7, kWhite);
                     im.Box(5, 3, 7, 9, kWhite);
                 }});
    t.push_back({sm + "IconInfoLst", 16, 16, [](Image& im) {
                     im.Fill(kClear);
                     im.Disc(8, 8, 7, C(0.9f, 0.75f, 0.2f));
                     im.Box(7, 6, 9, 13, kPanel);
                     im.Box(7, 3, 9, 5, kPanel);
                 }});
    t.push_back({"Gui\\Tactics\\OwnShipList\\shipselgrid", 16, 16, [](Image& im) {
                     im.Fill(C(0.2f, 0.45f, 0.7f, 0.35f));
                     // Bars stand at 0, 4, 8 and 12; as 16 is a multiple of the step, the pattern
                     // goes on evenly when tiled sideways.
                     for (int i = 0; i < 16; i += 4) im.Box(float(i), 0, float(i) + 1, 16, C(0.5f, 0.8f, 1.0f, 0.5f));
                 }});
    // Info panel: 160 wide, the head holds the name, the big icon and the
    // two buttons.
    t.push_back({sm + "InfoPanelTop", 160, 84, [](Image& im) {
                     im.Fill(kPanel);
                     im.Box(0, 0, 160, 14, C(0.1f, 0.2f, 0.32f, 0.95f));
                     // The frame is 86 high on an image of 84, which puts its lower rim outside
                     // the picture and leaves the panel open towards the middle piece.
                     im.Frame(0, 0, 160, 86, 1.5f, kEdge);
                 }});
    // Carries side rims alone, so it can be repeated downwards to any height without cross lines.
    t.push_back({sm + "InfoPanelMid", 160, 8, [](Image& im) {
                     im.Fill(kPanel);
                     im.Box(0, 0, 1.5f, 8, kEdge);
                     im.Box(158.5f, 0, 160, 8, kEdge);
                 }});
    t.push_back({sm + "InfoPanelBottom", 160, 8, [](Image& im) {
                     im.Fill(kPanel);
                     // Starting at -4 keeps the upper rim out of the picture, the counterpart of
                     // the top piece's frame.
                     im.Frame(0, -4, 160, 8, 1.5f, kEdge);
                 }});
    // Listed in Plate's order; this is the one button here that uses the disabled look, 3.
    const char* const infoLooks[4] = {"InfoBtn", "InfoBtnHov", "InfoBtnSel", "InfoBtnDis"};
    for (int l = 0; l < 4; ++l) t.push_back({sm + infoLooks[l], 32, 24, [l](Image& im) { Plate(im, l); }});
    t.push_back({sm + "SpyCamIcon", 16, 16, [](Image& im) {
                     im.Fill(kClear);
                     im.Frame(1, 4, 12, 13, 1.5f, kWhite);
                     im.Line(12, 8, 15, 5, 1.5f, kWhite);
                     im.Line(12, 9, 15, 12, 1.5f, kWhite);
                 }});
    t.push_back({sm + "DtlInfoIcon", 16, 16, [](Image& im) {
                     im.Fill(kClear);
                     // y takes the values 4, 7, 10 and 13, which gives four text lines.
                     for (int y = 4; y < 14; y += 3) im.Box(2, float(y), 14, float(y) + 1.5f, kWhite);
                 }});
    // Details panel.
    t.push_back({sm + "DtlPanelC", 16, 16, [](Image& im) {
                     im.Fill(kPanel);
                     im.Frame(0, 0, 16, 16, 1.5f, kEdge);
                 }});
    t.push_back({sm + "DtlPanelH", 16, 8, [](Image& im) {
                     im.Fill(kPanel);
                     im.Box(0, 0, 16, 1.5f, kEdge);
                     im.Box(0, 6.5f, 16, 8, kEdge);
                 }});
    t.push_back({sm + "DtlPanelV", 8, 16, [](Image& im) {
                     im.Fill(kPanel);
                     im.Box(0, 0, 1.5f, 16, kEdge);
                     im.Box(6.5f, 0, 8, 16, kEdge);
                 }});
    t.push_back({sm + "DtlPanelI", 16, 16, [](Image& im) { im.Fill(kPanel); }});
    // Top and bottom ends share one picture. Their pipe spans x 6 to 10 over the full height, and
    // the middle piece must keep the same span for the column to join without a step.
    for (const char* p : {"DtlPanelSBT", "DtlPanelSBB"})
        t.push_back({sm + p, 16, 16, [](Image& im) {
                         im.Fill(kClear);
                         im.Box(6, 0, 10, 16, kPipe);
                     }});
    t.push_back({sm + "DtlPanelSBM", 16, 8, [](Image& im) {
                     im.Fill(kClear);
                     im.Box(6, 0, 10, 8, kPipe);
                 }});
    t.push_back({sm + "DtlPanelClose", 64, 24, [](Image& im) { Plate(im, 0); }});
    t.push_back({sm + "DtlPanelCloseHov", 64, 24, [](Image& im) { Plate(im, 1); }});
    // The cross covers x 4 to 12, as wide as the image is high, so its strokes run at 45 degrees.
    t.push_back({sm + "X", 16, 8, [](Image& im) {
                     im.Fill(kClear);
                     im.Line(4, 0, 12, 8, 1.5f, kWhite);
                     im.Line(12, 0, 4, 8, 1.5f, kWhite);
                 }});
    // Diary.
    t.push_back({diary + "TopBkg", 250, 50, [](Image& im) {
                     im.Fill(kPanel);
                     im.Frame(0, 0, 250, 50, 1.5f, kEdge);
                 }});
    // Passes true for the grey cards; the coloured ones already come from SaveScreenTextures, and
    // adding them here would list the same names twice.
    AddDiaryCardTextures(t, true);
    t.push_back({sm + "InfoPics\\kesh_watch", 48, 48, [](Image& im) {
                     im.Fill(C(0.02f, 0.04f, 0.08f));
                     im.Ring(24, 24, 12, 16, C(0.72f, 0.56f, 0.43f));
                     im.Disc(24, 24, 5, kWhite);
                 }});
    return t;
}
