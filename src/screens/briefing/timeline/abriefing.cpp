/*
 * Reads a briefing script, plays it against a clock and writes it back to disk. Open sets up the
 * textures and text overlay, then Load parses the file into items and timelines, prepares the
 * items and computes their times. Tick moves the clock and updates the items, which leave a date
 * offset behind; ApplyDate turns that into universe positions, and the timelines then place their
 * moving objects. SetTime jumps to a moment by resetting hidden locations and the camera and
 * running a tick of zero length. Close plays the jump to the end once more before it frees
 * anything, so it needs the contents still in place.
 */
#include "screens/briefing/timeline/abriefing.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/soundset.h"
#include "game/worldview/gvspace.h"
#include "gui/text/dscreen.h"
#include "platform/random.h"
#include "screens/briefing/timeline/abitems.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// Voice slot of the boxes' speech.
constexpr int kSpeechSlot = 0;

// Blending adds source times its factor to screen times its factor. Switching it off leaves the
// old operation and factors set, so each switch on has to name both factors again.
void SetBlend(GfxDevice* d, bool on, uint32_t source, uint32_t destination) {
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, on ? 1 : 0);
    if (!on) return;
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, source);
    d->SetRenderState(GFXRS_DESTBLEND, destination);
}

// The grain: the noise times the grey of 38 is how much light a texel
// takes away, so the screen keeps between 85 % and all of its light. Taken
// as the factor itself, the screen would sink to 15 % at most and the
// briefing's pictures would be lost; the noise plus the grey (15 % to all)
// is a full-screen static over the system view.
void DrawNoiseQuad(DSpace* ds, DTexture* noise) {
    // The quad's vertices must have been laid out by a successful DrawQuad call first; without
    // them nothing is drawn.
    if (!noise->QuadBuffer || !noise->QuadReady) return;
    GfxDevice* d = ds->Device;
    noise->Bind(0);
    // Texture colour times vertex colour gives the grain, while alpha comes from the vertex colour
    // alone. These stage settings act because the pixel program is set to null below.
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    ds->SetFVF(FVF_SCREEN);
    d->SetPixelProgram(nullptr);
    ds->SetStreamSource(noise->QuadBuffer->Buffer, sizeof(DScreenVertex));
    // Two triangles as a strip take four vertices, one for each corner of the quad.
    ds->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2);
    ds->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
}

// A name the writer puts between quotes: it must not hold one itself, or
// the saved file would not read back.
void RequireQuotable(CVReader* reader, const char* name) {
    if (std::strchr(name, '"')) reader->InputError("Invalid name");
}

}  // namespace

// ---------------------------------------------------------------- timeline

bool ABriefingTimeline::Read(CVReader* reader) {
    char buf[TOKEN_BUFFER_SIZE];
    reader->ReadString(buf);
    UEntity* root = briefing->universe;
    object = root && buf[0] ? root->FindByName(buf) : nullptr;
    // InputError has to leave this function: the lines below use object unchecked, and Apply and
    // Write later rely on it being a movable.
    if (!object || !object->IsKindOf(kUMovable)) reader->InputError("Object not found");
    RequireQuotable(reader, buf);
    // The parent at reading time is the starting place Apply falls back to at dates before the
    // first move.
    homeLocation = object->parent;
    for (;;) {
        const TokenKind k = reader->NextToken(buf);
        if (k != TOKEN_INTEGER && k != TOKEN_FLOAT) {
            if (k == TOKEN_IDENTIFIER && strcasecmp(buf, "END") == 0) break;
            reader->InputError("%s", "");
        }
        // The token just read is already the move's time in days from the briefing's start;
        // keyword, target and, for Travel, the length in days follow.
        ABriefingMove m;
        if (!FloatTokenValue(buf, &m.time)) reader->InputError("Value out of range");
        reader->ReadIdentifier(buf);
        if (strcasecmp(buf, "Put") == 0) m.kind = 0;
        else if (strcasecmp(buf, "Travel") == 0) m.kind = 1;
        else reader->InputError("Invalid keyword");
        // An empty name comes back as a null location without an error, hence the check below.
        m.target = briefing->ReadLocation(reader, &m.targetLocation);
        // A move needs a place to go: the writer and Apply expect one.
        if (!m.targetLocation) reader->InputError("Location not found");
        if (m.kind == 1) m.travelDays = reader->ReadSingle();
        moves.push_back(m);
    }
    return true;
}

// Mirrors the word order Read expects: time, keyword, quoted name and, for Travel, the days. The
// object must be set, so this is for timelines that were read successfully.
void ABriefingTimeline::Write(CVFile* f) const {
    f->WriteFormatted("TIMELINE \"%s\"\n", object->Name.c_str());
    for (const ABriefingMove& m : moves) {
        const char* name = m.targetLocation ? m.targetLocation->Name.c_str() : "";
        if (m.kind == 0) f->WriteFormatted("\t%G\tPut \"%s\"\n", double(m.time), name);
        else f->WriteFormatted("\t%G\tTravel \"%s\" %G\n", double(m.time), name, double(m.travelDays));
    }
    f->WriteFormatted("END\n\n");
}

// Works out the object's place from homeLocation afresh on each call instead of stepping on from
// the last one, so the date may jump backwards as well as forwards. Moves count in file order: the
// last finished one gives the location, and the first one still under way ends the search.
void ABriefingTimeline::Apply() {
    const float d = briefing->appliedDateOffset;
    UEntity* location = homeLocation;
    const ABriefingMove* travelling = nullptr;
    for (const ABriefingMove& m : moves) {
        if (m.time > d) continue;
        if (m.kind == 0) {
            // A Travel at 10 lasting 5 days is under way at offset 12, since 15 > 12. At offset 15
            // the test fails and the object counts as arrived.
            location = m.targetLocation;
        } else if (m.time + m.travelDays > d) {
            travelling = &m;
            break;
        } else {
            location = m.targetLocation;
        }
    }
    auto* movable = static_cast<UMovable*>(object);
    // In flight, location still holds where the previous move ended, which is the departure point.
    if (travelling) {
        if (!location || !location->IsKindOf(kULocation)) {
            // A timeline that starts travelling from nowhere keeps its place.
            LogPrint("briefing: \"%s\" travels from no location", object->Name.c_str());
            return;
        }
        // A travelling object hangs under the system rather than under a location. Without a
        // briefing system, the one holding the destination is used.
        UEntity* sys = briefing->system ? briefing->system : travelling->targetLocation->FindAncestorByType(kUSystem);
        if (sys && movable->parent != sys) movable->SetParent(sys, 0);
        // Travel gets absolute dates, so repeating the call in later ticks passes the same start
        // and end and does not restart the flight.
        const double start = briefing->startDate + double(travelling->time);
        movable->Travel(static_cast<ULocation*>(location), travelling->targetLocation, start,
                        start + double(travelling->travelDays));
        return;
    }
    // The parent is changed just when it differs, so an object already in place is not put on its
    // default orbit again each tick. A null location leaves it where it is.
    if (location && movable->parent != location) {
        movable->SetParent(location, 0);
        movable->PlaceOnDefaultOrbit();
    }
    // Covers an object that already has the right parent but is still in motion mode 2.
    if (location && movable->MotionMode == 2) movable->PlaceOnDefaultOrbit();
}

// ---------------------------------------------------------------- briefing

ABriefing::ABriefing() = default;

ABriefing::~ABriefing() { Close(); }

// startDate must be taken before Load, because loading ends in SetTime, which already applies
// dates counted from it. On failure, whatever MakeOverlay has created stays in the members until
// Close frees it.
bool ABriefing::Open(const char* name) {
    if (!IsSafeDataName(name, 200)) {
        LogPrint("briefing \"%s\": not a plain name", name ? name : "");
        return false;
    }
    if (!universe) universe = Universe;
    startDate = Universe ? Universe->Cal.globalTime : 0.0;
    if (!MakeOverlay()) {
        LogPrint("briefing \"%s\" cannot be played", name);
        return false;
    }
    fileName = std::string("universe\\story\\briefings\\") + name + ".brief";
    return Load();
}

// Without a device the textures and the font are skipped, but the overlay object is still made and
// initialised, so a briefing can load without graphics.
bool ABriefing::MakeOverlay() {
    if (device) {
        laceTexture = device->GetTexture("fx\\lace");
        if (!laceTexture) {
            LogPrint("briefing: the texture \"fx\\lace\" is missing");
            return false;
        }
        // Its texels are filled anew by Render each frame, so it needs no contents here.
        noiseTexture = DTexture::CreateBlank(device, kBriefingNoiseSize, kBriefingNoiseSize, 1, GFXPOOL_MANAGED, 0,
                                             false);
        if (!noiseTexture) {
            LogPrint("briefing: its noise texture cannot be made");
            return false;
        }
    }
    overlay = new DScreen();
    if (!overlay->Init(device) || (device && !overlay->AddFont("fonts\\arial"))) {
        LogPrint("briefing: the font \"fonts\\arial\" is missing");
        return false;
    }
    return true;
}

void ABriefing::ClearContents() {
    // Cleared first, since it would otherwise point at a destroyed item.
    selectedItem = nullptr;
    // Items go last first, so that no item outlives one it refers to.
    while (!items.empty()) items.pop_back();
    timelines.clear();
    lastItemId = 0;
}

// A missing file returns before LoadFrom, so the contents already loaded stay untouched.
bool ABriefing::Load() {
    CVReader* reader = VDisk ? VDisk->Open(fileName.c_str(), nullptr, true) : nullptr;
    if (!reader) {
        LogPrint("briefing file \"%s\" is missing", fileName.c_str());
        return false;
    }
    const bool ok = LoadFrom(reader);
    delete reader;
    return ok;
}

// Replaces the contents. The start time lies just before zero, so a camera move starting at 0 is
// not yet picked by CameraMoveAt and begins in the first ticks of play instead of being jumped to.
bool ABriefing::LoadFrom(CVReader* reader) {
    ClearContents();
    Read(reader);
    if (!PrepareItems()) return false;
    SetTime(-0.01f);
    return true;
}

// Reads entries until the end of the file or a bare END. System should come before entries that
// name locations, because ReadLocation looks in the current view first and moves locations into
// the current system.
bool ABriefing::Read(CVReader* reader) {
    char word[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = reader->NextToken(word, true);
        if (k == TOKEN_END) break;
        std::unique_ptr<ABriefingItem> item;
        if (strcasecmp(word, "END") == 0) break;
        if (strcasecmp(word, "Mission") == 0) {
            const int episode = reader->ReadInteger();
            const int mission = reader->ReadInteger();
            // Takes effect while reading, not when the briefing plays.
            Story().StartMission(episode, mission, false, false);
            continue;
        }
        if (strcasecmp(word, "System") == 0) {
            char name[TOKEN_BUFFER_SIZE];
            reader->ReadString(name);
            UEntity* found = nullptr;
            if (name[0] && universe)
                found = universe->FindFirst(
                    [&](UEntity* e) { return strcasecmp(e->Name.c_str(), name) == 0; }, false);
            if (!found || !found->IsKindOf(kUSystem)) reader->InputError("System not found");
            system = found;
            // Entering is skipped when the view already shows this system; the camera just returns
            // to the centre.
            if (enterSystem && (!systemView || systemView->System != found)) {
                if (ASystem* v = enterSystem(found)) systemView = v;
            } else if (systemView) {
                systemView->FocusCentre(0);
            }
            continue;
        }
        if (strcasecmp(word, "TIMELINE") == 0) {
            // A timeline joins the briefing once read whole: one refused
            // halfway (its object no movable) is never applied.
            auto t = std::make_unique<ABriefingTimeline>();
            t->briefing = this;
            t->Read(reader);
            timelines.push_back(std::move(t));
            continue;
        }
        // Whole words are compared, so Res does not catch Resp, nor Wait catch WaitText. Res and
        // Close share one class, told apart by the kind passed in.
        if (strcasecmp(word, "Wait") == 0) item = std::make_unique<ABIWait>();
        else if (strcasecmp(word, "WaitText") == 0) item = std::make_unique<ABIWaitText>();
        else if (std::strcmp(word, ":") == 0) item = std::make_unique<ABILabel>();
        else if (strcasecmp(word, "Resp") == 0) item = std::make_unique<ABIResp>();
        else if (strcasecmp(word, "Res") == 0) item = std::make_unique<ABILabelRef>(ABI_RES);
        else if (strcasecmp(word, "Close") == 0) item = std::make_unique<ABILabelRef>(ABI_CLOSE);
        else if (strcasecmp(word, "CAMMOVE") == 0) item = std::make_unique<ABICamMove>();
        else if (strcasecmp(word, "DATESLIDE") == 0) item = std::make_unique<ABIDateSlide>();
        else if (strcasecmp(word, "GRAPH") == 0) item = std::make_unique<ABIShape>();
        else if (strcasecmp(word, "BOX") == 0) item = std::make_unique<ABIBox>();
        else if (strcasecmp(word, "ShowLoc") == 0) item = std::make_unique<ABIShowLoc>(true);
        else if (strcasecmp(word, "HideLoc") == 0) item = std::make_unique<ABIShowLoc>(false);
        else reader->InputError("Invalid keyword");
        // The raw pointer is needed because the list takes ownership before the item is attached
        // and read. Attach comes before Read so that the kind's defaults are set first and the
        // file's values replace them.
        ABriefingItem* raw = item.get();
        items.push_back(std::move(item));
        raw->Attach(this);
        raw->Read(reader);
    }
    return true;
}

// Returns the marker and hands the location out through the second argument, which may be null. An
// empty name yields null for both; an unknown name is an input error.
ALocation* ABriefing::ReadLocation(CVReader* reader, ULocation** location) {
    char name[TOKEN_BUFFER_SIZE];
    reader->ReadString(name);
    if (location) *location = nullptr;
    if (!name[0]) return nullptr;
    RequireQuotable(reader, name);
    // The view's own markers win over a search of the whole universe, so a name present in both
    // resolves to the one on display.
    if (systemView)
        if (ALocation* m = systemView->Location_FindByName(name)) {
            if (location) *location = m->Location;
            return m;
        }
    UEntity* e = universe ? universe->FindByName(name) : nullptr;
    if (!e || !e->IsKindOf(kULocation)) reader->InputError("Location not found");
    auto* l = static_cast<ULocation*>(e);
    // A location of another system joins the briefing's system, so that it
    // can be shown and flown to.
    if (system && l->FindAncestorByType(kUSystem) != system) l->SetParent(system, 0);
    if (location) *location = l;
    return ASystem::MarkerOf(l);
}

// Stricter than ReadLocation: an empty name is an error too, and the location found keeps its
// parent.
ULocation* ABriefing::ReadUniverseLocation(CVReader* reader) {
    char name[TOKEN_BUFFER_SIZE];
    reader->ReadString(name);
    UEntity* e = name[0] && universe ? universe->FindByName(name) : nullptr;
    if (!e || !e->IsKindOf(kULocation)) reader->InputError("Location not found");
    RequireQuotable(reader, name);
    return static_cast<ULocation*>(e);
}

// Case is ignored and the first match wins when labels share a name. During reading, the list
// holds just the items read so far.
ABriefingItem* ABriefing::FindLabel(const char* name) const {
    for (const auto& i : items)
        if (i->kind == ABI_LABEL && strcasecmp(static_cast<ABILabel*>(i.get())->name.c_str(), name) == 0)
            return i.get();
    return nullptr;
}

// Every item is prepared before the first time is computed, so CalcTimes can build on the results.
// The first failure stops the work.
bool ABriefing::PrepareItems() {
    for (const auto& i : items)
        if (!i->Prepare()) return false;
    return CalcTimes();
}

// Items are timed in list order, so one that depends on an earlier item finds its times ready.
bool ABriefing::CalcTimes() {
    for (const auto& i : items)
        if (!i->CalcTimes()) return false;
    // The length is the latest end that is not open, and open ends are then cut to it. Ends of 5,
    // 12 and forever give a total of 12, and the open item ends at 12. If no item has a fixed end,
    // the total is 0.
    totalTime = 0;
    for (const auto& i : items)
        if (i->endTime < kBriefingForever) totalTime = std::max(totalTime, i->endTime);
    for (const auto& i : items)
        if (i->endTime >= kBriefingForever) i->endTime = totalTime;
    return true;
}

void ABriefing::StopSpeech() {
    if (soundSet) soundSet->StopVoice(kSpeechSlot, true);
}

// Picks the move that started last at or before t, or null if none has. With equal start times the
// later one in the list wins.
ABICamMove* ABriefing::CameraMoveAt(float t) const {
    ABICamMove* latest = nullptr;
    for (const auto& i : items)
        if (i->kind == ABI_CAMMOVE && i->startTime <= t && (!latest || i->startTime >= latest->startTime))
            latest = static_cast<ABICamMove*>(i.get());
    return latest;
}

// Rebuilds the state for time t instead of playing up to it: speech stops, artificial locations
// are hidden, the camera jumps, and the closing tick lets the items apply themselves.
void ABriefing::SetTime(float t) {
    StopSpeech();
    time = t;
    // Artificial locations (stations, fleets) wait for their "ShowLoc".
    if (systemView) {
        for (ALocation* l : systemView->Locations)
            if (l->Location && l->Location->IsKindOf(kUArtificial)) l->Location->BriefingHidden = true;
    } else if (system) {
        std::vector<UEntity*> list;
        system->CollectByKind(kUArtificial, list);
        for (UEntity* e : list) static_cast<ULocation*>(e)->BriefingHidden = true;
    }
    // Camera moves are marked inactive before the latest one jumps, so none carries on from the
    // state it had at the old time.
    for (const auto& i : items)
        if (i->kind == ABI_CAMMOVE) i->active = false;
    if (ABICamMove* latest = CameraMoveAt(t)) latest->Jump();
    else if (systemView) systemView->FocusCentre(0);
    // Reset before the tick, because Tick may set it again. While playing, a time past the end is
    // also pulled back to totalTime there; while paused it stays as given.
    finished = false;
    Tick(0);
}

void ABriefing::Tick(float dt) {
    // The sound set is paused or resumed just when the play state changes, not on each tick.
    if (soundSet && playing != soundRunning) {
        soundRunning = playing;
        if (playing) soundSet->ResumeAll();
        else soundSet->PauseAll(0, false);
    }
    if (playing) {
        time += dt;
        if (time >= totalTime) {
            time = totalTime;
            finished = true;
        }
    }
    // The lowest float marks that no item has set an offset, since 0 and negative offsets are real
    // values. If the mark is still there after the updates, the offset is 0.
    dateOffset = -FLT_MAX;
    for (size_t n = 0; n < items.size(); ++n) items[n]->Update(dt);
    if (dateOffset == -FLT_MAX) dateOffset = 0;
    // Applied after the whole list is updated, so if several items write the offset, the value
    // left at the end of the loop counts.
    ApplyDate(dateOffset);
    if (overlay) overlay->Tick(dt);
}

// Moves positions without writing the calendar: a start of 1000 and an offset of 12.5 show the
// universe at 1012.5, while the game's own time stays put. A universe other than the global one
// just has its tree updated. Timelines come last, on top of the new positions.
void ABriefing::ApplyDate(float offset) {
    appliedDateOffset = offset;
    if (Universe && universe == Universe) Universe->SetPositionTime(startDate + double(offset));
    else if (universe) universe->UpdateTree();
    for (const auto& t : timelines) t->Apply();
}

void ABriefing::FillNoise(uint16_t* texels, int count) {
    // One value a texel, in each of its three colour channels: a grey
    // grain, not coloured static.
    for (int i = 0; i < count; ++i) {
        // A draw between 0 and 32767 scales to 0 to 15. For example 20000 gives 9, and the texel
        // becomes 0x999, the same four bits in each of the three channels.
        const uint16_t v = uint16_t(Rand15() * 16 / 32768);
        texels[i] = uint16_t(v | v << 4 | v << 8);
    }
}

// The order matters: the items' figures lie under the grain and the lace, while the overlay's text
// is drawn last and stays clear of both. Without a device the items are still called, but nothing
// after them runs.
void ABriefing::Render() {
    for (const auto& i : items) i->Render();
    if (!device || !device->Device) return;
    GfxDevice* d = device->Device;
    const GfxViewport& vp = device->GetViewport();
    const float x0 = float(vp.X), y0 = float(vp.Y), x1 = float(vp.X + vp.Width), y1 = float(vp.Y + vp.Height);
    if (noiseTexture && noiseTexture->Texture) {
        GfxLockedRect lr{};
        DS_CHECK(noiseTexture->Texture->LockRect(0, 0, &lr, 0), "TexNoise->Texture->LockRect(0, &lr, NULL, 0)");
        // Filled row by row, because the pitch may be larger than the texels of one row.
        for (int y = 0; y < kBriefingNoiseSize; ++y)
            FillNoise(reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch)),
                      kBriefingNoiseSize);
        noiseTexture->Texture->UnlockRect(0, 0);
        device->SetStageAddress(0, GFXTADDRESS_WRAP);
        // The screen times one minus the grain (DrawNoiseQuad).
        if (noiseTexture->DrawQuad(x0, y0, x1, y1, 0xFF262626u, nullptr, 0, 0, 512, 384)) {
            // Zero and inverse source colour multiply the screen by one minus the grain. A noise
            // value of 8 of 15 times 38/255 is about 0.08, so the screen keeps 92 %.
            SetBlend(d, true, GFXBLEND_ZERO, GFXBLEND_INVSRCCOLOR);
            DrawNoiseQuad(device, noiseTexture);
        }
    }
    if (laceTexture && laceTexture->Texture) {
        device->SetStageAddress(0, GFXTADDRESS_WRAP);
        if (laceTexture->DrawQuad(x0, y0, x1, y1, 0xFF1A33CCu, nullptr, 0, 0, 0.2f, 384)) {
            // Adds screen times lace to the screen, so it brightens and leaves black black. A
            // source blue of 0.8 lifts a screen blue of 0.5 to 0.9.
            SetBlend(d, true, GFXBLEND_DESTCOLOR, GFXBLEND_ONE);
            laceTexture->RenderQuad();
        }
    }
    // Blending and wrapping are undone before the overlay draws, so its text does not inherit the
    // lace's settings.
    SetBlend(d, false, 0, 0);
    device->SetStageAddress(0, GFXTADDRESS_CLAMP);
    if (overlay) overlay->Render();
}

// Returns at once when nothing is held, so the destructor may follow an explicit Close.
void ABriefing::Close() {
    if (!overlay && items.empty() && timelines.empty() && !laceTexture && !noiseTexture) return;
    if (systemView || system) {
        const bool was = playing;
        // Jumping past the end brings the date slides to their final offset, which the log line
        // reports. It runs the items' updates, so playing is put back afterwards and speech is
        // stopped again.
        SetTime(totalTime + 1);
        playing = was;
        LogPrint("timeline briefing: its date slides ended %.1f days on", double(appliedDateOffset));
        StopSpeech();
        // Must follow SetTime, which has just hidden the artificial locations. The system is
        // walked as well as the view, since the two may not list the same locations.
        if (systemView)
            for (ALocation* l : systemView->Locations)
                if (l->Location) l->Location->BriefingHidden = false;
        if (system) {
            std::vector<UEntity*> list;
            system->CollectByKind(kULocation, list);
            for (UEntity* e : list) static_cast<ULocation*>(e)->BriefingHidden = false;
        }
    }
    // The items are destroyed while the overlay and textures still exist.
    ClearContents();
    delete overlay;
    overlay = nullptr;
    // The noise texture was created for this briefing and is destroyed; the lace came from the
    // device by name, so it is released.
    if (noiseTexture) noiseTexture->Destroy();
    noiseTexture = nullptr;
    if (laceTexture) laceTexture->Release();
    laceTexture = nullptr;
    // Ends the shifted dates by setting positions back to the calendar's time.
    if (Universe && universe == Universe) Universe->SetPositionTime(Universe->Cal.globalTime);
}

// ---------------------------------------------------------------- writer

bool ABriefing::WriteTo(CVFile* f) const {
    // The rule of 80 slashes starts with two, so it stands as a comment line in the script.
    // Mission and System go first because the entries below are resolved against that system;
    // timelines are grouped ahead of the items wherever they stood in the file read.
    const std::string rule(80, '/');
    f->WriteFormatted("Mission %u %u\n", unsigned(Story().ActEpisode), unsigned(Story().ActMission));
    f->WriteFormatted("System \"%s\"\n", system ? system->Name.c_str() : "");
    f->WriteFormatted("\n%s\n// timelines\n\n", rule.c_str());
    for (const auto& t : timelines) t->Write(f);
    f->WriteFormatted("%s\n// briefing items\n\n", rule.c_str());
    for (const auto& i : items) i->Write(f);
    return true;
}

// The folder is the first one that is not empty: saveFolder, the mod disk's, the main disk's, then
// the current one. The error argument may be null.
bool ABriefing::Save(std::string* error) {
    std::string folder = saveFolder;
    if (folder.empty() && VDisk) {
        if (CVDisk* mod = VDisk->ModDisk()) folder = mod->GetFolder();
        if (folder.empty()) folder = VDisk->GetFolder();
    }
    if (folder.empty()) folder = CVDisk::GetCurrentFolder();
    std::string relative = fileName;
    // The name is kept with backslashes for the virtual disk; forward slashes let the path library
    // split it into folders on any platform.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // The path is joined, never entered: the process's folder stays put.
    const std::filesystem::path path = std::filesystem::path(folder) / relative;
    std::error_code ec;
    // The error code is not looked at, because a folder that could not be made shows up when the
    // file is opened next.
    std::filesystem::create_directories(path.parent_path(), ec);
    CVFile f;
    if (!f.OpenOut(path.string().c_str(), nullptr, false, false)) {
        if (error) *error = "The briefing \"" + path.string() + "\" cannot be created.";
        LogPrint("briefing: \"%s\" cannot be created; the old file is kept", path.string().c_str());
        return false;
    }
    WriteTo(&f);
    // The save counts as done only when Close succeeds, so its result decides what is reported.
    if (!f.Close()) {
        if (error) *error = "The briefing \"" + path.string() + "\" cannot be written.";
        LogPrint("briefing: \"%s\" cannot be written; the old file is kept", path.string().c_str());
        return false;
    }
    LogPrint("briefing saved to \"%s\"", path.string().c_str());
    return true;
}
