/*
 * Turns the entries of a briefing timeline into times, camera moves, drawings and text, and reads
 * and writes them as keyword blocks. An item is attached to its briefing first, then read, timed
 * in list order from the item before it, prepared, and finally updated and rendered against the
 * briefing's clock. The briefing holds the state they share: the time, the playing flag, the
 * selected item, the device, the text overlay and the system view. Boxes build on shapes, reusing
 * their colours, effects and line figures, but lay out and draw their own contents. Layout works
 * in reference-frame units, which are scaled to pixels at drawing time.
 */
#include "screens/briefing/timeline/abitems.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dshape.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundset.h"
#include "basic/app/dapplication.h"
#include "game/neighbours.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/worldview/gvspace.h"
#include "engine/scene/smesh.h"
#include "gui/kinds/meshpreview.h"
#include "gui/text/dscreen.h"
#include "script/dialogs/cdialogs.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

// Indexed by colorPreset - 1; the first row of a pair is the line colour and the second the fill
// colour, as ApplyPreset copies them.
const float kBriefingPresetColours[4][2][4] = {
    {{0.6f, 0.8f, 1.0f, 1.0f}, {0.19f, 0.27f, 0.35f, 1.0f}},
    {{1.0f, 150 / 255.0f, 80 / 255.0f, 1.0f}, {137 / 255.0f, 26 / 255.0f, 28 / 255.0f, 1.0f}},
    {{252 / 255.0f, 222 / 255.0f, 103 / 255.0f, 1.0f}, {130 / 255.0f, 115 / 255.0f, 60 / 255.0f, 1.0f}},
    {{0.8f, 1.0f, 0.6f, 1.0f}, {0.19f, 0.3f, 0.19f, 1.0f}},
};
// Line colours that ReadProperty recognises as presets. Rows 2 and 3 differ from the table above,
// so a file with "Color 1 0.6 0.6 1" gets preset 2 and is then drawn with that preset's own line
// colour, {1, 150/255, 80/255, 1}.
const float kBriefingMatchColours[4][4] = {
    {0.6f, 0.8f, 1.0f, 1.0f}, {1.0f, 0.6f, 0.6f, 1.0f}, {1.0f, 1.0f, 0.5f, 1.0f}, {0.8f, 1.0f, 0.6f, 1.0f}};

namespace {

constexpr float kWhiteRgba[4] = {1, 1, 1, 1};
// Reference-frame sizes of the box texts.
constexpr float kTitleSize = 14.4f, kTextSize = 10.8f, kLineHeight = 14.4f;
constexpr int kMaxTextLines = 100;

// Adds times with kBriefingForever as the ceiling. An open end stays exactly kBriefingForever, so
// comparisons such as duration < kBriefingForever still hold after a sum.
float AddTime(float a, float b) {
    if (a >= kBriefingForever || b >= kBriefingForever) return kBriefingForever;
    return std::min(a + b, kBriefingForever);
}

// Reads a name into a field of limited length.
std::string ReadLimitedIdentifier(CVReader* reader) {
    char buf[TOKEN_BUFFER_SIZE];
    reader->ReadIdentifier(buf);
    if (std::strlen(buf) > kBriefingNameMax) reader->InputError("Name too long");
    return buf;
}

// A double quote is refused because the Write methods put these names between quotes without
// escaping; a quote inside would end the name early when the file is read back.
std::string ReadQuotable(CVReader* reader, size_t limit = TOKEN_BUFFER_SIZE) {
    char buf[TOKEN_BUFFER_SIZE];
    reader->ReadString(buf);
    if (std::strchr(buf, '"')) reader->InputError("Invalid name");
    if (std::strlen(buf) > limit) reader->InputError("Name too long");
    return buf;
}

// A data name that stays inside its folder: no drive, no absolute path, no
// "..". Folder separators inside the name are allowed.
bool StaysInFolder(const std::string& name) {
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
    size_t p = 0;
    // Compares whole path parts, so "a/../b" fails at its second part while "a..b" passes. The
    // bound is <= because a name that ends in a separator leaves an empty last part at p == size;
    // after the last part p becomes size + 1 and the loop ends.
    while (p <= name.size()) {
        size_t q = name.find_first_of("\\/", p);
        if (q == std::string::npos) q = name.size();
        if (name.compare(p, q - p, "..") == 0) return false;
        p = q + 1;
    }
    return true;
}

void ReadColour(CVReader* reader, float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = reader->ReadSingle();
}

// Pixels to reference units, the reverse of px and py in ABIBox::Render. With no device or a zero
// scale the value passes through unchanged, which avoids a division by zero.
float RefX(DSpace* ds, float px) { return ds && ds->ScaleX != 0 ? (px - ds->OffsetX) / ds->ScaleX : px; }
float RefY(DSpace* ds, float py) { return ds && ds->ScaleY != 0 ? (py - ds->OffsetY) / ds->ScaleY : py; }

// Quadratic curve from p0 at t = 0 to p2 at t = 1. It is pulled towards p1 without reaching it:
// with ends at 0 and p1 = 40 the middle lies at 20.
float Bezier(float p0, float p1, float p2, float t) {
    const float s = 1 - t;
    return s * s * p0 + 2 * s * t * p1 + t * t * p2;
}

}  // namespace

// A name without a dialog entry is shown as it stands, so a file may hold literal text in place of
// a key. The cast to unsigned char is needed because toupper is undefined for negative char
// values.
std::string BriefingShownText(const std::string& name) {
    const cDialogDef* def = cDialogManager::FindDialog(name.c_str());
    std::string s = def ? def->Text : name;
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// ---------------------------------------------------------------- base

bool ABriefingItem::Attach(ABriefing* owner) {
    briefing = owner;
    // The item must already be the last entry of owner->items when it is attached, or index points
    // at a different entry and Previous returns the wrong item.
    index = int(owner->items.size()) - 1;
    // The id comes from a running counter and not from the index. Boxes use it as the key of their
    // glyphs in the overlay.
    id = ++owner->lastItemId;
    duration = kBriefingForever;
    return true;
}

ABriefingItem* ABriefingItem::Previous() const {
    return index > 0 ? briefing->items[size_t(index - 1)].get() : nullptr;
}

// Reads the endTime of the item before, so times have to be calculated from the front of the list
// to the back. The first item starts at 0; one that follows an open-ended item starts at
// kBriefingForever unless something like Resp comes between them.
bool ABriefingItem::CalcTimes() {
    const ABriefingItem* p = Previous();
    startTime = p ? p->endTime : 0;
    endTime = AddTime(startTime, duration);
    return true;
}

void ABriefingItem::Update(float) {
    const float t = briefing->time;
    // Both ends count as inside, so at the moment one item ends and the next starts both are
    // active.
    active = startTime <= t && t <= endTime;
}

bool ABriefingItem::Read(CVReader* reader) {
    char word[TOKEN_BUFFER_SIZE];
    for (;;) {
        // An empty word ends the block just as END does, so the loop stops when the reader has no
        // more words to give.
        if (!reader->ReadIdentifier(word, nullptr, true)[0]) break;
        if (strcasecmp(word, "END") == 0) break;
        if (!ReadProperty(reader, word)) reader->InputError("Invalid keyword");
    }
    return true;
}

// Returns false for a word it doesn't know. Derived classes ask their base first and then try
// their own words, and Read reports an error if nobody took it.
bool ABriefingItem::ReadProperty(CVReader* reader, const char* word) {
    if (strcasecmp(word, "Dur") == 0) {
        duration = reader->ReadSingle();
        durationFromText = false;
        return true;
    }
    // Sets the flag without touching duration. ABIBox::SetText looks at the flag when it runs, so
    // DurText has to come before Text in a block; WriteProperties keeps that order because the
    // base part is written first.
    if (strcasecmp(word, "DurText") == 0) {
        durationFromText = true;
        return true;
    }
    return false;
}

void ABriefingItem::Write(CVFile* f) const {
    WriteProperties(f);
    f->WriteFormatted("END\n\n");
}

void ABriefingItem::WriteProperties(CVFile* f) const {
    // An open-ended duration is left out of the file, since Attach sets kBriefingForever as the
    // default.
    if (durationFromText) f->WriteFormatted("\tDurText\n");
    else if (duration < kBriefingForever) f->WriteFormatted("\tDur %G\n", double(duration));
}

// ---------------------------------------------------------------- one-line items

bool ABIWait::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_WAIT;
    return true;
}
bool ABIWait::Read(CVReader* reader) {
    duration = reader->ReadSingle();
    return true;
}
void ABIWait::Write(CVFile* f) const { f->WriteFormatted("Wait %G\n", double(duration)); }

bool ABIWaitText::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_WAITTEXT;
    duration = 0;
    return true;
}
// Spans the speech of the nearest earlier box that has a speech file, whatever stands between. A
// box starting at 5 with 4 seconds of speech gives 5 to 9, so the next item starts at 9. Without
// such a box both times are 0.
bool ABIWaitText::CalcTimes() {
    startTime = endTime = 0;
    for (int n = index - 1; n >= 0; --n) {
        const ABriefingItem* i = briefing->items[size_t(n)].get();
        if (i->kind == ABI_BOX && !static_cast<const ABIBox*>(i)->speechFile.empty()) {
            startTime = i->startTime;
            endTime = AddTime(i->startTime, static_cast<const ABIBox*>(i)->textDuration);
            break;
        }
    }
    return true;
}
void ABIWaitText::Write(CVFile* f) const { f->WriteFormatted("WaitText\n"); }

bool ABILabel::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_LABEL;
    duration = 0;
    return true;
}
bool ABILabel::Read(CVReader* reader) {
    name = ReadLimitedIdentifier(reader);
    return true;
}
void ABILabel::Write(CVFile* f) const { f->WriteFormatted(": %s\n", name.c_str()); }

bool ABIResp::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_RESP;
    duration = 0;
    return true;
}
// Takes the start of the item before as both its start and its end, so the item after it runs
// alongside. After a box from 5 to 8 this gives 5 and 5, and the next item starts at 5, not at 8.
bool ABIResp::CalcTimes() {
    const ABriefingItem* p = Previous();
    startTime = endTime = p ? p->startTime : 0;
    return true;
}
void ABIResp::Write(CVFile* f) const { f->WriteFormatted("Resp\n"); }

bool ABILabelRef::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    // One class serves both Res and Close; refKind has to be set before attaching, since the kind
    // decides how times are calculated and which keyword is written.
    kind = refKind;
    duration = 0;
    return true;
}
bool ABILabelRef::Read(CVReader* reader) {
    const std::string n = ReadLimitedIdentifier(reader);
    // The name is resolved while reading, so the label has to be in the briefing by then.
    label = static_cast<ABILabel*>(briefing->FindLabel(n.c_str()));
    if (!label) reader->InputError("Label not found");
    return true;
}
bool ABILabelRef::CalcTimes() {
    // Moves the timeline to the start of the label: the next item starts when the label does,
    // however long the items in between last.
    if (kind == ABI_RES) {
        startTime = endTime = label ? label->startTime : 0;
        return true;
    }
    ABriefingItem::CalcTimes();
    if (label)
        for (int n = label->index; n < index; ++n) {
            ABriefingItem* i = briefing->items[size_t(n)].get();
            i->endTime = std::min(i->endTime, endTime);
        }
    return true;
}
void ABILabelRef::Write(CVFile* f) const {
    f->WriteFormatted("%s %s\n", kind == ABI_RES ? "Res" : "Close", label ? label->name.c_str() : "");
}

bool ABIShowLoc::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_SHOWLOC;
    duration = 0;
    return true;
}
bool ABIShowLoc::Read(CVReader* reader) {
    location = briefing->ReadUniverseLocation(reader);
    return true;
}
void ABIShowLoc::Update(float) {
    // The flag is set again on each update from startTime on, so when several started items name
    // the same location, the one updated last decides.
    if (location && briefing->time >= startTime) location->BriefingHidden = !show;
}
void ABIShowLoc::Write(CVFile* f) const {
    f->WriteFormatted("%s \"%s\"\n", show ? "ShowLoc" : "HideLoc", location ? location->Name.c_str() : "");
}

// ---------------------------------------------------------------- camera and date

bool ABICamMove::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_CAMMOVE;
    distance = 10;
    // Below any start time of 0 or more, so a move that starts at 0 still passes the startTime >
    // lastTime test on its first update.
    lastTime = -1;
    return true;
}

bool ABICamMove::ReadProperty(CVReader* reader, const char* word) {
    if (ABriefingItem::ReadProperty(reader, word)) return true;
    if (strcasecmp(word, "Target") != 0) return false;
    ULocation* l = nullptr;
    target = briefing->ReadLocation(reader, &l);
    targetName = l ? l->Name : "";
    // The distance and the three angles follow the name on the same line, in the order in which
    // WriteProperties puts them out.
    distance = reader->ReadSingle();
    for (float& a : angles) a = reader->ReadSingle();
    if (briefing->systemView && l) briefing->systemView->ShowLocationsNear(l);
    return true;
}

// Puts the view at this camera position at once, with a flight time of 0. File angles are in
// degrees and in another axis order than the rig's: {30, 10, 0} becomes a rotation of 10 degrees
// about x and -30 about y. Update builds the same vector, and Record undoes it, so the three must
// change together.
void ABICamMove::Jump() {
    ASystem* v = briefing->systemView;
    if (!v) return;
    const Vector3 rot{angles[1] * kDegree, -angles[0] * kDegree, -angles[2] * kDegree};
    v->FocusLocationAt(0, v->Scale * distance, target, rot);
    // A jump ends any flight in progress.
    lastTime = briefing->time;
}

void ABICamMove::Record() {
    const ASystem* v = briefing->systemView;
    if (!v) return;
    target = v->Focused;
    targetName = v->Focused && v->Focused->Location ? v->Focused->Location->Name : "";
    const float d = v->Rig.OrbitMotion.Position.z;
    // The rig may hold its distance as a logarithm, which exp turns back before the division. A
    // Scale of 0 is replaced by 1 to keep the result finite.
    distance = (v->Rig.LogDistance ? std::exp(d) : d) / (v->Scale != 0 ? v->Scale : 1.0f);
    const Vector3 o = v->Rig.GetOrientation();
    angles[0] = -o.y / kDegree;
    angles[1] = o.x / kDegree;
    angles[2] = -o.z / kDegree;
}

void ABICamMove::Update(float) {
    const float t = briefing->time;
    ASystem* v = briefing->systemView;
    // Starts the flight on the one update in which the clock crosses startTime. Since lastTime
    // follows the clock even while not playing, a start that was passed by dragging the time is
    // not made up for later, and moving back before the start arms it again.
    if (briefing->playing && startTime > lastTime && startTime <= t && v) {
        const Vector3 rot{angles[1] * kDegree, -angles[0] * kDegree, -angles[2] * kDegree};
        // The flight gets the time that is left, not the full duration, so a late frame still
        // arrives at endTime. A move from 5 to 8 first noticed at 5.1 flies for 2.9 seconds.
        v->FocusLocationAt(std::max(endTime - t, 0.0f), v->Scale * distance, target, rot);
        active = true;
    }
    lastTime = t;
}

void ABICamMove::Write(CVFile* f) const {
    f->WriteFormatted("CAMMOVE\n");
    WriteProperties(f);
    f->WriteFormatted("END\n\n");
}
void ABICamMove::WriteProperties(CVFile* f) const {
    ABriefingItem::WriteProperties(f);
    f->WriteFormatted("\tTarget \"%s\" %G  %G %G %G\n", targetName.c_str(), double(distance), double(angles[0]),
                      double(angles[1]), double(angles[2]));
}

bool ABIDateSlide::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_DATESLIDE;
    return true;
}
// The slide begins at the date of the nearest earlier slide, or at 0 for the first one. Changing
// the date or order of a slide therefore means preparing the later ones again.
bool ABIDateSlide::Prepare() {
    startDate = 0;
    for (int n = index - 1; n >= 0; --n)
        if (briefing->items[size_t(n)]->kind == ABI_DATESLIDE) {
            startDate = static_cast<ABIDateSlide*>(briefing->items[size_t(n)].get())->date;
            break;
        }
    return true;
}
bool ABIDateSlide::ReadProperty(CVReader* reader, const char* word) {
    if (ABriefingItem::ReadProperty(reader, word)) return true;
    if (strcasecmp(word, "Date") != 0) return false;
    date = reader->ReadSingle();
    return true;
}
void ABIDateSlide::Update(float) {
    const float t = briefing->time;
    if (startTime > t) return;
    // A slide without length goes straight to its date, which also avoids dividing by zero. With
    // startDate 10, date 30 and times 4 to 8, the value at 5 is 15.
    const float p = endTime > startTime ? std::clamp((t - startTime) / (endTime - startTime), 0.0f, 1.0f) : 1.0f;
    const float value = startDate + (date - startDate) * p;
    // Slides that have ended go on giving their full date, and the largest value wins whatever the
    // order of updates. This line can raise dateOffset but not lower it.
    briefing->dateOffset = std::max(briefing->dateOffset, value);
}
void ABIDateSlide::Write(CVFile* f) const {
    f->WriteFormatted("DATESLIDE\n");
    WriteProperties(f);
    f->WriteFormatted("END\n\n");
}
void ABIDateSlide::WriteProperties(CVFile* f) const {
    ABriefingItem::WriteProperties(f);
    f->WriteFormatted("\tDate %G\n", double(date));
}

// ---------------------------------------------------------------- shapes

ABIShape::ABIShape() = default;

// Both figures are owned here, for boxes as well; lines may be null before Prepare, and deleting
// null is harmless.
ABIShape::~ABIShape() {
    delete lines;
    delete frame;
}

bool ABIShape::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_SHAPE;
    return true;
}

// Puts the arc point halfway between the ends, which makes the curve straight. Pos and To both
// call this, so ArcPoint must follow them in a block or it is overwritten; WriteProperties writes
// it after them.
void ABIShape::CalcCenter() {
    arcPoint[0] = (pos[0] + to[0]) / 2;
    arcPoint[1] = (pos[1] + to[1]) / 2;
}

bool ABIShape::ReadProperty(CVReader* reader, const char* word) {
    if (ABriefingItem::ReadProperty(reader, word)) return true;
    auto is = [&](const char* k) { return strcasecmp(word, k) == 0; };
    if (is("Shape")) {
        shape = reader->ReadInteger();
        if (shape == 2) arcOn = true;
    } else if (is("PosLoc")) {
        posLocation = briefing->ReadUniverseLocation(reader);
    } else if (is("Pos")) {
        pos[0] = reader->ReadSingle(), pos[1] = reader->ReadSingle();
        CalcCenter();
    } else if (is("ToLoc")) {
        toLocation = briefing->ReadUniverseLocation(reader);
    } else if (is("To")) {
        to[0] = reader->ReadSingle(), to[1] = reader->ReadSingle();
        CalcCenter();
    } else if (is("ArcPoint")) {
        arcPoint[0] = reader->ReadSingle(), arcPoint[1] = reader->ReadSingle();
    } else if (is("Size")) {
        size = reader->ReadSingle();
    } else if (is("ColorPreset")) {
        int64_t v = 0;
        // The range matters because colorPreset - 1 later indexes the colour table; 0 is kept for
        // an item with its own colours.
        if (!reader->ReadIntegerIn(1, 4, &v)) reader->InputError("Value out of range");
        colorPreset = int(v);
    } else if (is("Color")) {
        ReadColour(reader, lineColor);
        for (int p = 0; p < 4; ++p)
            if (std::memcmp(lineColor, kBriefingMatchColours[p], sizeof lineColor) == 0) {
                colorPreset = p + 1;
                break;
            }
    } else if (is("FillColor")) {
        ReadColour(reader, fillColor);
    } else if (is("EfxZoomIn")) {
        effects |= EFX_ZOOMIN;
    } else if (is("EfxSlideIn")) {
        effects |= EFX_SLIDEIN;
    } else if (is("EfxBlinkIn")) {
        effects |= EFX_BLINKIN;
    } else if (is("EfxFadeOut")) {
        effects |= EFX_FADEOUT;
    } else if (is("EfxPulse")) {
        effects |= EFX_PULSE;
    } else {
        return false;
    }
    return true;
}

void ABIShape::Write(CVFile* f) const {
    f->WriteFormatted("GRAPH\n");
    WriteProperties(f);
    f->WriteFormatted("END\n\n");
}

void ABIShape::WriteProperties(CVFile* f) const {
    ABriefingItem::WriteProperties(f);
    if (shape != 0) f->WriteFormatted("\tShape %u\n", unsigned(shape));
    if (posLocation) f->WriteFormatted("\tPosLoc \"%s\"\n", posLocation->Name.c_str());
    else f->WriteFormatted("\tPos %G %G\n", double(pos[0]), double(pos[1]));
    // Shapes numbered 10 and above are built around pos from size alone and have no second point.
    // A box has shape 0 and stores its opposite corner here.
    if (shape < 10) {
        if (toLocation) f->WriteFormatted("\tToLoc \"%s\"\n", toLocation->Name.c_str());
        else f->WriteFormatted("\tTo %G %G\n", double(to[0]), double(to[1]));
    }
    if (arcOn) f->WriteFormatted("\tArcPoint %G %G\n", double(arcPoint[0]), double(arcPoint[1]));
    if (shape != 0) f->WriteFormatted("\tSize %G\n", double(size));
    // For a preset the number alone is written. By now lineColor and fillColor may hold the values
    // that ApplyPreset copied in, which needn't go into the file.
    if (colorPreset) {
        f->WriteFormatted("\tColorPreset %u\n", unsigned(colorPreset));
    } else {
        f->WriteFormatted("\tColor %G %G %G %G\n", double(lineColor[0]), double(lineColor[1]), double(lineColor[2]),
                          double(lineColor[3]));
        f->WriteFormatted("\tFillColor %G %G %G %G\n", double(fillColor[0]), double(fillColor[1]),
                          double(fillColor[2]), double(fillColor[3]));
    }
    // Listed in bit order: entry b is written when bit b of effects is set, so this list must stay
    // in step with the EFX_ flags.
    static const char* const kEfx[5] = {"EfxZoomIn", "EfxSlideIn", "EfxBlinkIn", "EfxFadeOut", "EfxPulse"};
    for (int b = 0; b < 5; ++b)
        if (effects & (1 << b)) f->WriteFormatted("\t%s\n", kEfx[b]);
}

void ABIShape::ApplyPreset() {
    if (colorPreset < 1 || colorPreset > 4) return;
    std::memcpy(lineColor, kBriefingPresetColours[colorPreset - 1][0], sizeof lineColor);
    std::memcpy(fillColor, kBriefingPresetColours[colorPreset - 1][1], sizeof fillColor);
}

DShape* ABIShape::NewShape() { return new DShape(briefing->device); }

// Draws a closed arrowhead from the base point to the tip, with half width w and a notch n deep in
// its back. For base (0,0), tip (10,0), w 3 and n 2 the outline runs (2,0), (0,3), (10,0), (0,-3),
// (2,0). The notch is no deeper than w, and a length near zero is dropped before it is used as a
// divisor.
void ABIShape::AddDart(DShape* s, float bx, float by, float tx, float ty, float w, float n, float strokeWidth) {
    const float dx = tx - bx, dy = ty - by, len = std::sqrt(dx * dx + dy * dy);
    if (len < 0.001f) return;
    const float ux = dx / len, uy = dy / len, px = -uy, py = ux;
    n = std::min(n, w);
    s->SetStroke(strokeWidth, strokeWidth, s->StrokeColour);
    s->SetFill(true, bx + ux * n, by + uy * n, s->FillColour);
    s->MoveTo(bx + ux * n, by + uy * n, 0);
    s->LineTo(bx + px * w, by + py * w, 0);
    s->LineTo(tx, ty, 0);
    s->LineTo(bx - px * w, by - py * w, 0);
    s->LineTo(bx + ux * n, by + uy * n, 0);
    s->EndStroke();
}

// Rebuilds the figure from pos, to, arcPoint and size in coordinates relative to pos; the position
// and the real colours are given later to Build. It must run again when one of these or
// slideProgress changes, but not for a change of colour.
void ABIShape::BuildFigure() {
    if (!lines) lines = NewShape();
    lines->Clear();
    lines->SetStroke(1, 1, kWhiteRgba);
    lines->SetFill(false, 0, 0, kWhiteRgba);
    const float vx = to[0] - pos[0], vy = to[1] - pos[1], L = std::sqrt(vx * vx + vy * vy);
    switch (shape) {
        case 1:
            // Less than one unit of length draws nothing. The notch is a fifth of the length but
            // at most size: 50 long with size 20 gives a notch of 10.
            if (L >= 1) AddDart(lines, 0, 0, vx, vy, size, std::min(0.2f * L, size), 1);
            break;
        case 2: {
            if (L < 1) break;
            const float ux = vx / L, uy = vy / L, sx = -uy, sy = ux;
            const float ax = arcPoint[0] - pos[0], ay = arcPoint[1] - pos[1];
            // The arc point in the arrow's own axes: a along the line from pos to to, c sideways
            // from it.
            const float a = ax * ux + ay * uy, c = ax * sx + ay * sy;
            // The head takes size, but no more than 30 percent of the length, so a short arrow
            // keeps a body. With L 100 and size 20 the head is 20 long and the body 80.
            const float h = std::min(size, 0.3f * L), body = L - h;
            // Finds a point of the curved body. The parameter t runs along the curve and k is the
            // sideways offset at both ends, so k and -k give the two edges.
            auto at = [&](float t, float k, float* x, float* y) {
                const float along = Bezier(0, a, L, t), side = Bezier(k, c, k, t);
                *x = ux * along + sx * side, *y = uy * along + sy * side;
            };
            // Opacity at distance d from the tail: it rises over the first half of the body, then
            // is cut off just past slideProgress with a soft edge of 0.1. At progress 0.5 the
            // points at 0.5, 0.55 and 0.6 of the body get 1, 0.5 and 0.
            auto alpha = [&](float d) {
                const float r = body > 0 ? d / body : 1;
                return std::min(2 * r, 1.0f) * std::clamp(1 - (r - slideProgress) / 0.1f, 0.0f, 1.0f);
            };
            // Adds one edge point and fills towards the point opposite it on the other edge, so
            // the body is filled in strips across its width, each with the opacity of its own
            // distance.
            auto sidePoint = [&](float d, float k) {
                float col[4] = {1, 1, 1, alpha(d)};
                const float t = d / L;
                float x, y, ox, oy;
                at(t, k, &x, &y);
                at(t, -k, &ox, &oy);
                lines->SetStroke(1, 1, col);
                lines->SetFill(true, ox, oy, col);
                lines->LineTo(x, y, 0);
            };
            float x, y;
            float zero[4] = {1, 1, 1, 0};
            lines->SetStroke(1, 1, zero);
            at(0, 1.5f * h, &x, &y);
            lines->MoveTo(x, y, 0);
            // The body narrows from 1.5h at the tail to 0.3h at the head, since 20 steps take off
            // 1.2h; for h 20 that is 30 down to 6. The loop further down runs back along the other
            // edge with the same widths negated.
            for (int i = 1; i <= 20; ++i) sidePoint(body * float(i) / 20, 1.5f * h - 0.06f * h * float(i));
            const float tH = body / L;
            // The head goes back to plain white and no fill, so its outline has full opacity even
            // while the body is still sliding in.
            lines->SetStroke(1, 1, kWhiteRgba);
            lines->SetFill(false, 0, 0, kWhiteRgba);
            at(tH, h, &x, &y);
            lines->LineTo(x, y, 0);
            lines->LineTo(vx, vy, 0);
            at(tH, -h, &x, &y);
            lines->LineTo(x, y, 0);
            at(tH, -0.3f * h, &x, &y);
            lines->LineTo(x, y, 0);
            for (int i = 19; i >= 0; --i) sidePoint(body * float(i) / 20, -(0.3f * h + 0.06f * h * float(20 - i)));
            at(0, 1.5f * h, &x, &y);
            lines->LineTo(x, y, 0);
            lines->EndStroke();
            break;
        }
        case 10:
            // Three arrowheads 120 degrees apart point at the centre. For size 50 they run from
            // radius 50 to radius 20 with a half width of 10.
            for (float A : {0.0f, 120.0f, 240.0f}) {
                const float bx = std::sin(A * kDegree) * size, by = -std::cos(A * kDegree) * size;
                AddDart(lines, bx, by, 0.4f * bx, 0.4f * by, 0.2f * size, 0, 1);
            }
            break;
        case 11: {
            const float R = size, r = 0.7f * size;
            // A ring of four segments between 0.7 of size and size. The inner arcs keep 10.8
            // degrees from the diagonals; g, about 7.5 degrees, is the outer angle with the same
            // sideways distance, so the gaps have parallel sides. For size 100 that distance is
            // about 13 at both radii.
            const float g = std::asin(0.7f * std::sin(10.8f * kDegree)) / kDegree;
            const float step = (90 - 2 * g) / 10;
            auto pt = [](float A, float q, float* x, float* y) { *x = std::sin(A * kDegree) * q, *y = std::cos(A * kDegree) * q; };
            for (float V : {-45.0f, 45.0f, 135.0f, 225.0f}) {
                float x, y, fx, fy, x0, y0;
                pt(V + 45, R, &fx, &fy);
                lines->SetFill(true, fx, fy, kWhiteRgba);
                pt(V + g, R, &x0, &y0);
                lines->MoveTo(x0, y0, 0);
                for (int i = 1; i <= 10; ++i) pt(V + g + step * float(i), R, &x, &y), lines->LineTo(x, y, 0);
                // The inner arc runs backwards, from V + 79.2 to V + 10.8 degrees, so that outer
                // and inner arc form one closed outline.
                for (int j = 0; j <= 10; ++j) pt(V + 90 - 10.8f - 6.84f * float(j), r, &x, &y), lines->LineTo(x, y, 0);
                lines->LineTo(x0, y0, 0);
                lines->EndStroke();
            }
            break;
        }
        default:
            break;
    }
}

// Needed before the first Update, which keeps the item inactive as long as lines is null.
bool ABIShape::Prepare() {
    ApplyPreset();
    BuildFigure();
    return true;
}

void ABIShape::FrameColours(float t, float line[4], float fill[4]) const {
    std::memcpy(line, lineColor, sizeof lineColor);
    std::memcpy(fill, fillColor, sizeof fillColor);
    if (briefing->playing) {
        const bool blinking = (effects & EFX_BLINKIN) && t < startTime + 0.3f;
        // While playing, the pulse runs the fill from the line colour to the fill colour in each
        // half second and then jumps back; at t = 2.125 it is a quarter of the way. It waits until
        // the blinking at the start is over.
        if (startTime <= t && t <= endTime && (effects & EFX_PULSE) && !blinking) {
            const float k = std::fmod(t, 0.5f) * 2;
            for (int i = 0; i < 4; ++i) fill[i] = line[i] + (fillColor[i] - line[i]) * k;
        }
        // Fades over the second after endTime: a quarter second past it, 0.75 of the opacity is
        // left. Update keeps the item active for that second.
        if ((effects & EFX_FADEOUT) && t > endTime) {
            const float k = std::max(0.0f, 1 - (t - endTime));
            line[3] *= k, fill[3] *= k;
        }
    }
    if (briefing->selectedItem != this) line[3] *= 0.7f, fill[3] *= 0.7f;
}

void ABIShape::Update(float) {
    const float t = briefing->time;
    active = startTime <= t && t <= endTime;
    if (!lines) {
        active = false;
        return;
    }
    if (briefing->playing && !active) {
        // The zoom plays in the 0.3 seconds before startTime and the fade in the second after
        // endTime, so the item has to count as active outside its own span.
        if ((effects & EFX_ZOOMIN) && t >= startTime - 0.3f && t < startTime) active = true;
        if ((effects & EFX_FADEOUT) && t > endTime && t <= endTime + 1) active = true;
    }
    if (!active) return;
    // An end tied to a location follows its marker on the screen, so position and figure are
    // rebuilt on each update while active. CalcCenter resets the arc point as well, which makes
    // such an arrow straight. An end without a marker goes to 0, 0.
    if (posLocation || toLocation) {
        DSpace* ds = briefing->device;
        auto screen = [&](ULocation* l, float out[2]) {
            ALocation* m = ASystem::MarkerOf(l);
            out[0] = m ? RefX(ds, m->ScreenPoint.x) : 0;
            out[1] = m ? RefY(ds, m->ScreenPoint.y) : 0;
        };
        if (posLocation) screen(posLocation, pos);
        if (toLocation) screen(toLocation, to);
        CalcCenter();
        BuildFigure();
    }
    float line[4], fill[4];
    FrameColours(t, line, fill);
    // The body slides in over half a second: 0.2 seconds after the start, progress is 0.4. The
    // test for progress below 1 gives one last rebuild when a frame skips past the half second, as
    // the arrow would otherwise stay partly drawn.
    if ((effects & EFX_SLIDEIN) && (t < startTime + 0.5f || slideProgress < 1)) {
        slideProgress = briefing->playing ? std::min((t - startTime) * 2, 1.0f) : 1.0f;
        BuildFigure();
    }
    lines->Build(pos[0], pos[1], 1, line, fill);
}

// Scales of the copies drawn while zooming in, or an empty list outside that time. The 0.3 seconds
// are split into six steps: step 0 gives {3}, step 1 about {2.33, 3}, step 2 about {1.67, 2.33,
// 3}, and by step 5 the three copies have reached 1. The later entries trail behind the first.
std::vector<float> ABIShape::ZoomScales(float t) const {
    std::vector<float> s;
    if (!briefing->playing || !(effects & EFX_ZOOMIN) || t >= startTime || t < startTime - 0.3f) return s;
    const int n = std::clamp(int((t - (startTime - 0.3f)) / 0.3f * 6), 0, 5);
    for (int k = 0; k <= 2 && k <= n; ++k) s.push_back(1 + 2.0f / 3.0f * float(std::max(3 - n + k, 0)));
    return s;
}

bool ABIShape::BlinkVisible(float t) const {
    if (!briefing->playing || !(effects & EFX_BLINKIN) || t >= startTime + 0.3f) return true;
    // Shown in the first half of each tenth of a second, so it blinks three times in the 0.3
    // seconds after the start.
    return std::fmod(t, 0.1f) < 0.05f;
}

void ABIShape::Render() {
    if (!active || !lines) return;
    const float t = briefing->time;
    const std::vector<float> zoom = ZoomScales(t);
    if (!zoom.empty()) {
        float line[4], fill[4];
        FrameColours(t, line, fill);
        for (size_t k = 0; k < zoom.size(); ++k) {
            float l2[4], f2[4];
            std::memcpy(l2, line, sizeof l2), std::memcpy(f2, fill, sizeof f2);
            // The trailing copies are fainter, with 2/3 and 1/3 of the opacity. They share one
            // figure, so each Build must be followed by its Render before the next scale replaces
            // it.
            l2[3] *= 1 - float(k) / 3, f2[3] *= 1 - float(k) / 3;
            lines->Build(pos[0], pos[1], zoom[k], l2, f2);
            lines->Render();
        }
        return;
    }
    if (!BlinkVisible(t)) return;
    lines->Render();
}

// ---------------------------------------------------------------- boxes

ABIBox::ABIBox() = default;

ABIBox::~ABIBox() {
    // The glyphs live in the overlay under this id and would stay on screen after the box is gone.
    // An item that was not attached has no briefing, hence the first test.
    if (briefing && briefing->overlay) briefing->overlay->Erase(id, kDScreenAllSubIds, true);
    if (pictureTexture) pictureTexture->Release();
    delete picture3D;  // its entity gives back the last reference of the mesh
}

bool ABIBox::Attach(ABriefing* owner) {
    ABriefingItem::Attach(owner);
    kind = ABI_BOX;
    // With shape 0 BuildFigure has no figure to draw, and Shape and Size are left out when
    // writing. The inherited lines and frame then hold the box's pointer and its border.
    shape = 0;
    size = 0;
    pointerOn = true;
    return true;
}

bool ABIBox::ReadProperty(CVReader* reader, const char* word) {
    if (ABIShape::ReadProperty(reader, word)) return true;
    auto is = [&](const char* k) { return strcasecmp(word, k) == 0; };
    if (is("From")) {
        from[0] = reader->ReadSingle(), from[1] = reader->ReadSingle();
        pointerOn = true;
    } else if (is("Frameless")) {
        frameless = true;
    } else if (is("Title")) {
        titleName = ReadQuotable(reader);
        titleText = BriefingShownText(titleName);
    } else if (is("ShipClass")) {
        const int n = reader->ReadInteger();
        // Checked before n is used as an index into the ship classes.
        if (n < 1 || n > 249) reader->InputError("Invalid shipclass");
        shipClass = n;
        SetMesh(Universe ? Universe->ShipClasses[n].Mesh : "");
    } else if (is("Mesh")) {
        const std::string m = ReadQuotable(reader);
        if (!StaysInFolder(m)) reader->InputError("Invalid name");
        // Clears the class because WriteProperties prefers it to the mesh name; otherwise the new
        // mesh would be lost on saving.
        shipClass = 0;
        SetMesh(m.c_str());
    } else if (is("MeshCamDist")) {
        // The number is taken from the reader before the test, so that the next word is found even
        // when the value is dropped.
        const float d = reader->ReadSingle();
        // Without a model there is nothing to place the camera for.
        if (!meshName.empty()) meshCamDist = d;
    } else if (is("MeshAnim")) {
        meshAnim = ReadQuotable(reader, kBriefingNameMax);
    } else if (is("Pic")) {
        const std::string p = ReadQuotable(reader);
        if (!StaysInFolder(p)) reader->InputError("Invalid name");
        if (!SetPicture(p.c_str())) reader->InputError("Texture not found");
    } else if (is("Text")) {
        SetText(ReadQuotable(reader).c_str());
    } else {
        return false;
    }
    return true;
}

void ABIBox::SetMesh(const char* name) {
    // The name is stored before the device test, so a briefing read without a device still writes
    // its model back.
    meshName = name ? name : "";
    meshCamDist = 4;
    DSpace* ds = briefing ? briefing->device : nullptr;
    // Without a device (the briefing read for its times only) there is
    // nothing to draw the model with.
    if (meshName.empty() || !ds || !ds->Device) return;
    // A private copy outside the cache: its name starts with "$$".
    auto* m = new DMesh();
    if (!m->Create(ds, meshName.c_str(), nullptr)) {
        m->Destroy();
        ReportAssertion("M = DMesh::Create(DS, name)", __FILE__, __LINE__);
    }
    std::snprintf(m->Name, sizeof m->Name, "$$%s", meshName.c_str());
    // The preview is made for the first model and kept for later ones; only its mesh is exchanged.
    if (!picture3D) {
        picture3D = new MeshPreview;
        if (!picture3D->Init(ds)) ReportAssertion("(Pic = new DPicture3D)->Init(DS)", __FILE__, __LINE__);
        picture3D->cameraDir = Vector3{0, 0.3f, 1};
    }
    if (!picture3D->SetMesh(m)) ReportAssertion("Pic->SetObject(M, 0)", __FILE__, __LINE__);
    m->Release();
    // Scales the viewing distance with the model: a CornerDistance of 2 puts the camera at 8. A
    // MeshCamDist read afterwards replaces this, and Update hands the current value to the
    // preview.
    meshCamDist = 4 * m->CornerDistance;
    picture3D->cameraDistance = meshCamDist;
}

bool ABIBox::SetPicture(const char* name) {
    if (pictureTexture) pictureTexture->Release();
    pictureTexture = nullptr;
    pictureName = name;
    // Without a device this counts as success, so that reading a briefing for its times alone
    // doesn't fail over a texture it will not draw.
    if (!briefing->device) return true;
    pictureTexture = DTexture::GetTexture(briefing->device, name);
    return pictureTexture != nullptr;
}

void ABIBox::SetText(const char* name) {
    textName = name;
    textShown = BriefingShownText(textName);
    // An estimate for text without speech: 28 characters give 28 / 14 + 2 = 4 seconds. If a sound
    // file is found, its length replaces the estimate.
    textDuration = float(textShown.size()) / 14 + 2;
    speechFile.clear();
    // Speech lives in the language's folder; a name that would leave it is
    // shown but not spoken.
    if (textName.size() <= 30 && IsSafeDataName(textName.c_str(), 31)) {
        char path[96];
        std::snprintf(path, sizeof path, "dialogs\\%02u\\%s.wav", unsigned(SpeechLanguageIndex), textName.c_str());
        CSoundFile f;
        if (f.Open((std::string("sound\\") + path).c_str())) {
            // Stored without the "sound\\" prefix that was used to open the file; this is the path
            // Update passes to PlayVoice. A non-empty value also tells ABIWaitText that this box
            // speaks.
            speechFile = path;
            if (f.Format.AvgBytesPerSec) textDuration = float(f.DataBytes) / float(f.Format.AvgBytesPerSec);
        }
    }
    if (durationFromText) duration = textDuration;
}

void ABIBox::Write(CVFile* f) const {
    f->WriteFormatted("BOX\n");
    WriteProperties(f);
    f->WriteFormatted("END\n\n");
}

void ABIBox::WriteProperties(CVFile* f) const {
    ABIShape::WriteProperties(f);
    if (pointerOn) f->WriteFormatted("\tFrom %G %G\n", double(from[0]), double(from[1]));
    if (frameless) f->WriteFormatted("\tFrameless\n");
    if (!titleName.empty()) f->WriteFormatted("\tTitle \"%s\"\n", titleName.c_str());
    const char* className = shipClass && Universe ? Universe->ShipClasses[shipClass].Name.c_str() : "";
    if (shipClass && className[0]) f->WriteFormatted("\tShipClass #%s\n", className);
    else if (shipClass) f->WriteFormatted("\tShipClass %d\n", shipClass);
    else if (!meshName.empty()) f->WriteFormatted("\tMesh \"%s\"\n", meshName.c_str());
    // Has to follow the model's line, because SetMesh resets the distance while reading.
    if (!meshName.empty() || shipClass) f->WriteFormatted("\tMeshCamDist %G\n", double(meshCamDist));
    if (!meshAnim.empty()) f->WriteFormatted("\tMeshAnim \"%s\"\n", meshAnim.c_str());
    if (!pictureName.empty()) f->WriteFormatted("\tPic \"%s\"\n", pictureName.c_str());
    if (!textName.empty()) f->WriteFormatted("\tText \"%s\"\n", textName.c_str());
}

bool ABIBox::Prepare() {
    ApplyPreset();
    // The drawn corner is kept apart from to, because bottom may be moved to fit the text while to
    // must keep the value that gets written.
    right = to[0], bottom = to[1];
    DScreen* ov = briefing->overlay;
    const float picTop = pos[1] + 28;
    float picBottom = picTop;
    if (pictureTexture && pictureTexture->Width > 0) {
        // The picture is shrunk to the width inside the 5-unit margins but not enlarged, and is
        // centred. In a box from 100 to 300 the room is 190: a 380 by 200 texture becomes 190 by
        // 100 at 105, while one 90 wide starts at 155.
        const float W = (to[0] - 5) - (pos[0] + 5);
        const float w = std::min(float(pictureTexture->Width), W);
        const float left = pos[0] + 5 + (W - w) / 2;
        const float h = w / float(pictureTexture->Width) * float(pictureTexture->Height);
        picRect[0] = left, picRect[1] = picTop, picRect[2] = left + w, picRect[3] = picTop + h;
        picBottom = picTop + h;
    }
    textLines.clear();
    lineGaps.clear();
    if (!textShown.empty()) {
        // MeasureText depends on the pen, so it gets the size and scale that QueueTexts will print
        // with. Without an overlay widths count as 0.
        if (ov) ov->ResetPen(), ov->pen.size = kTextSize, ov->pen.scale = 1;
        auto measure = [&](const std::string& s) { return ov ? ov->MeasureText(s.c_str()) : 0.0f; };
        std::vector<std::string> words;
        for (size_t p = 0; p < textShown.size();) {
            const size_t q = textShown.find(' ', p);
            const size_t e = q == std::string::npos ? textShown.size() : q;
            if (e > p) words.push_back(textShown.substr(p, e - p));
            p = e + 1;
        }
        const float blank = measure(" "), left = pos[0] + 5, limit = to[0] - 5;
        bool cut = false;
        size_t w = 0;
        while (w < words.size()) {
            if (int(textLines.size()) == kMaxTextLines) {
                cut = true;
                break;
            }
            // The first word is taken without a test, so a word wider than the box gets its own
            // line and the loop still moves on. With a room of 100, blanks of 3 and words of 40,
            // 30 and 35, the third would end at 111 and goes to the next line.
            std::vector<std::string> line{words[w]};
            float x = left + measure(words[w]) + blank, sum = measure(words[w]);
            for (++w; w < words.size(); ++w) {
                const float ww = measure(words[w]);
                if (x + ww > limit) break;
                line.push_back(words[w]);
                x += ww + blank, sum += ww;
            }
            // The space left over is shared between the words so that the line fills the width:
            // words of 40 and 30 in a room of 100 get a gap of 30. A line of one word has no gap
            // to divide by.
            lineGaps.push_back(line.size() > 1 ? ((limit - left) - sum) / float(line.size() - 1) : 0);
            textLines.push_back(std::move(line));
        }
        if (cut) LogPrint("briefing box %d: its text is cut after %d lines", id, kMaxTextLines);
    }
    textHeight = float(textLines.size()) * kLineHeight;
    // With a model the box keeps its given height and the text stands on the bottom edge.
    // Otherwise the text follows the picture and the bottom moves to fit: for a top at 100, no
    // picture and three lines, text starts at 133 and the box ends at 181.2.
    if (!meshName.empty()) {
        textTop = to[1] - 5 - textHeight;
    } else {
        textTop = picBottom + 5;
        if (!textLines.empty()) bottom = textTop + textHeight + 5;
    }
    const float l = pos[0], t = pos[1], r = right, b = bottom;
    // Update and Render take a null lines to mean that there is no pointer.
    if (frameless || !pointerOn) {
        delete lines;
        lines = nullptr;
    } else {
        if (!lines) lines = NewShape();
        lines->Clear();
        lines->SetStroke(1, 1, kWhiteRgba);
        lines->SetFill(true, from[0], from[1], kWhiteRgba);
        // The pointer needs its target more than 10 units outside the box. A target off a corner
        // gets two triangles, one to each near side, and a target within reach gets none.
        const bool isLeft = from[0] < l - 10, isRight = from[0] > r + 10;
        const bool isAbove = from[1] < t - 10, isBelow = from[1] > b + 10;
        auto tri = [&](float x1, float y1, float x2, float y2) {
            lines->MoveTo(from[0] - pos[0], from[1] - pos[1], 0);
            lines->LineTo(x1 - pos[0], y1 - pos[1], 0);
            lines->LineTo(x2 - pos[0], y2 - pos[1], 0);
            lines->LineTo(from[0] - pos[0], from[1] - pos[1], 0);
            lines->EndStroke();
        };
        lines->SetFill(true, from[0] - pos[0], from[1] - pos[1], kWhiteRgba);
        // The triangles stop 5 units short of a corner, except where the neighbouring side has one
        // too. For a target to the upper left, e and g are 0, so both run up to the shared corner.
        const float e = isAbove ? 0 : 5, f = isBelow ? 0 : 5, g = isLeft ? 0 : 5, h = isRight ? 0 : 5;
        if (isLeft) tri(l - 5, t + e, l - 5, b - f);
        else if (isRight) tri(r + 5, t + e, r + 5, b - f);
        if (isBelow) tri(l + g, b + 5, r - h, b + 5);
        else if (isAbove) tri(l + g, t - 5, r - h, t - 5);
    }
    if (frameless) {
        delete frame;
        frame = nullptr;
    } else {
        if (!frame) frame = NewShape();
        frame->Clear();
        frame->SetStroke(1, 1, kWhiteRgba);
        frame->SetFill(false, 0, 0, kWhiteRgba);
        frame->MoveTo(0, 0, 0);
        frame->LineTo(r - l, 0, 0);
        frame->LineTo(r - l, b - t, 0);
        frame->LineTo(0, b - t, 0);
        frame->LineTo(0, 0, 0);
        frame->EndStroke();
    }
    // Drops the glyphs of the old layout. With active cleared, the next Update that finds the box
    // inside its span queues the text again at the new place.
    if (ov) ov->Erase(id, kDScreenAllSubIds, true);
    active = false;
    return true;
}

namespace {

// A blank glyph that shows `seconds` after the command queued before it:
// the texts queued after it wait that long, then appear at once (the pen's
// delay is 0 again, so they are not typed one character a delay).
void QueuePause(DScreen* ov, float seconds) {
    const float delay = ov->pen.delay;
    ov->pen.delay = seconds;
    DScreenGlyph* g = ov->NewGlyph(' ');
    // The blank moves the pen as well, so callers set pen.x after the pause and not before.
    ov->pen.x += ov->PlaceGlyph(g);
    ov->QueueCommand(DScreenCommand::SHOW)->glyph = g;
    ov->AddFlash(g);
    ov->pen.delay = delay;
}

}  // namespace

void ABIBox::QueueTexts() {
    DScreen* ov = briefing->overlay;
    if (!ov) return;
    const bool playing = briefing->playing;
    ov->ResetPen();
    ov->pen.id = id;
    ov->pen.size = kTitleSize;
    if (playing && (effects & EFX_FADEOUT)) ov->pen.fadeOutTime = 1;
    // Holds the text back until 0.6 seconds after the start, when Render stops blinking the
    // contents.
    if (playing && (effects & EFX_BLINKIN)) QueuePause(ov, 0.6f);
    const Colour line{lineColor[0], lineColor[1], lineColor[2], lineColor[3]};
    if (!titleText.empty()) {
        ov->pen.align = 5;
        ov->pen.scale = 1.3f;
        ov->pen.color = line;
        ov->pen.x = (pos[0] + right) / 2, ov->pen.y = pos[1] + 14;
        ov->Print(titleText.c_str());
    }
    if (textLines.empty()) return;
    ov->pen.subId = 1;
    ov->pen.align = 0;
    ov->pen.size = kTextSize;
    ov->pen.scale = 1;
    ov->pen.color = Colour{lineColor[0] * 0.9f, lineColor[1] * 0.9f, lineColor[2] * 0.9f, lineColor[3]};
    if (playing && (effects & EFX_BLINKIN)) ov->pen.blinkTime = 0.2f;
    float y = textTop;
    for (size_t n = 0; n < textLines.size(); ++n) {
        if (n > 0) {
            y += kLineHeight;
            if (playing && (effects & EFX_BLINKIN)) QueuePause(ov, 0.2f);
        }
        ov->pen.x = pos[0] + 5, ov->pen.y = y;
        const bool last = n + 1 == textLines.size();
        for (size_t w = 0; w < textLines[n].size(); ++w) {
            // The position is saved before Print moves the pen, and the next word is placed from
            // it with the gap worked out in Prepare. The last line uses ordinary blanks, so a
            // short ending is not stretched.
            const float start = ov->pen.x;
            ov->Print(textLines[n][w].c_str());
            if (w + 1 == textLines[n].size()) break;
            if (last) ov->Print(" ");
            else ov->pen.x = start + ov->MeasureText(textLines[n][w].c_str()) + lineGaps[n];
        }
    }
}

// Replaces the shape's Update: a box has no zoom before its start and doesn't follow locations.
// Comparing was with active finds the frames in which the box appears or leaves, and speech,
// animation and text are started on appearing.
void ABIBox::Update(float dt) {
    const float t = briefing->time;
    const bool was = active;
    active = startTime <= t && t <= endTime;
    if (briefing->playing && (effects & EFX_FADEOUT) && t > endTime && t <= endTime + 1) active = true;
    if (active && !was && briefing->playing && !speechFile.empty() && briefing->soundSet)
        briefing->soundSet->PlayVoice(1.0f, 0, speechFile.c_str(), 2);
    if (!active) {
        if (was && briefing->overlay) briefing->overlay->Erase(id, kDScreenAllSubIds, true);
        return;
    }
    float fill[4];
    std::memcpy(fill, fillColor, sizeof fill);
    // The pointer gets half the opacity of the fill. Its pulse runs from that down to 0 in each
    // half second, with 0.75 of it left after an eighth of a second, and then jumps back.
    float m = fillColor[3] / 2, lineA = lineColor[3], pointerA = m;
    if (briefing->playing && t >= startTime && t <= endTime && (effects & EFX_PULSE) &&
        !((effects & EFX_BLINKIN) && t < startTime + 0.3f))
        pointerA = (1 - std::fmod(t, 0.5f) * 2) * m;
    if (briefing->selectedItem != this) lineA *= 0.7f, m *= 0.7f, pointerA *= 0.7f;
    if (briefing->playing && (effects & EFX_FADEOUT) && t > endTime) {
        const float k = std::max(0.0f, 1 - (t - endTime));
        lineA *= k, m *= k, pointerA *= k;
    }
    const float half[4] = {fill[0], fill[1], fill[2], m};
    const float pulse[4] = {fill[0], fill[1], fill[2], pointerA};
    if (lines) lines->Build(pos[0], pos[1], 1, half, pulse);
    const float line[4] = {lineColor[0], lineColor[1], lineColor[2], lineA};
    if (frame) frame->Build(pos[0], pos[1], 1, line, kWhiteRgba);
    if (picture3D) {
        picture3D->x = pos[0], picture3D->y = pos[1];
        picture3D->width = right - pos[0], picture3D->height = bottom - pos[1];
        picture3D->cameraDistance = meshCamDist;
        picture3D->Update(dt, nullptr);
        if (!was && !meshAnim.empty() && picture3D->entity) picture3D->entity->PlayAnim(meshAnim.c_str(), false, true, 0);
    }
    // Done once on appearing, because the overlay keeps the glyphs; queueing them on each update
    // would pile up copies.
    if (!was) QueueTexts();
}

void ABIBox::Render() {
    if (!active) return;
    const float t = briefing->time;
    bool pointer = true, contents = true;
    if (briefing->playing) {
        const bool blink = effects & EFX_BLINKIN;
        pointer = !(blink && t < startTime + 0.3f && std::fmod(t, 0.1f) >= 0.05f);
        // While playing, the pointer comes first and the contents follow 0.3 seconds later. With
        // the blink effect the pointer blinks in the first 0.3 seconds and the contents in the
        // next 0.3.
        contents = t >= startTime + 0.3f && (!blink || t >= startTime + 0.6f || std::fmod(t, 0.1f) < 0.05f);
    }
    if (pointer && lines) lines->Render();
    if (!contents) return;
    float fade = 1;
    if (briefing->playing && (effects & EFX_FADEOUT) && t > endTime) fade = std::max(0.0f, 1 - (t - endTime));
    float e = fillColor[3] * fade;
    if (briefing->selectedItem != this) e *= 0.7f;
    DSpace* ds = briefing->device;
    auto px = [&](float x) { return ds ? x * ds->ScaleX + ds->OffsetX : x; };
    auto py = [&](float y) { return ds ? y * ds->ScaleY + ds->OffsetY : y; };
    // Drawn from back to front: background, model, picture and then the border, so the border lies
    // over the edges of the contents.
    if (!frameless && ds)
        DrawFlatRect(ds, px(pos[0]), py(pos[1]), px(right), py(bottom),
                     PackColour(fillColor, e / std::max(fillColor[3], 1e-6f)), 1);
    // The model doesn't take part in the fade; it disappears at endTime while the rest fades on.
    if (picture3D && t <= endTime) picture3D->Render(nullptr);
    if (pictureTexture && ds &&
        pictureTexture->DrawQuad(px(picRect[0]), py(picRect[1]), px(picRect[2]), py(picRect[3]),
                                 (uint32_t(std::lround(fade * 255)) << 24) | 0xFFFFFFu)) {
        ds->SetBlendMode(1);
        pictureTexture->RenderQuad();
        // Turns blending off again, as the state would otherwise carry over to whatever is drawn
        // next.
        ds->Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    }
    if (!frameless && frame) frame->Render();
}
