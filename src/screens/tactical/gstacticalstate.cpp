/*
 * Keeps the list of selected ships or squadrons, saves and restores it with the panel settings as
 * a text section, and supplies caption and drawing helpers for the HUD. Additions to a list go
 * through Push, while the ContainsShips flag decides how items are converted and whether ships
 * have their selected mark changed. Save writes one keyword per line and Load matches the same
 * keywords, so a key has to be changed in both. Load passes the selection line to ReadSelection,
 * which checks each id before the object is appended.
 */
#include "screens/tactical/gstacticalstate.h"

#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"
#include "script/texts.h"
#include "script/vars.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"

GSTacticalState TacState;

namespace {

void Broken(const char* expression, unsigned line) { ReportAssertion(expression, "GSTacticalState", line); }

// The order an item runs now: a ship's order object, a squadron's order by
// name.
bool HasOrder(Vars* item, bool ships, TCommand* command) {
    if (ships) {
        TShip* s = item->AsTShip();
        return s && s->PlayerCommand == command;
    }
    TDevice* d = item->AsTDevice();
    TWeapon* w = d ? d->AsTWeapon() : nullptr;
    // A squadron without an order has a null PlayerCommand, so that is tested before strcasecmp
    // reads the string.
    return w && w->PlayerCommand && strcasecmp(w->PlayerCommand, command->Name()) == 0;
}

}  // namespace

bool IsSquadronWeapon(const Vars* object) {
    auto* v = const_cast<Vars*>(object);
    // Each conversion is tested before the next one, so null, a ship or a device that is no weapon
    // gives false. ReadSelection relies on this to reject an id that names some other kind of
    // object.
    TDevice* d = v ? v->AsTDevice() : nullptr;
    TWeapon* w = d ? d->AsTWeapon() : nullptr;
    return w && w->IsSquadron();
}

// ---------------------------------------------------------------- GSTacSelection

GSTacSelection::GSTacSelection() : mItems(new Vars*[kGrowStep]()) {}

GSTacSelection::~GSTacSelection() { delete[] mItems; }

void GSTacSelection::Push(Vars* item) {
    // Growth is by a fixed step: the 65th item finds 64 of 64 slots used and moves the list to an
    // array of 128. The old pointers are copied before their array is deleted, and the objects
    // themselves are not touched.
    if (mCount == mCapacity) {
        auto** grown = new Vars*[size_t(mCapacity + kGrowStep)]();
        std::memcpy(grown, mItems, sizeof(Vars*) * size_t(mCount));
        delete[] mItems;
        mItems = grown;
        mCapacity += kGrowStep;
    }
    mItems[mCount++] = item;
}

Vars* GSTacSelection::At(int32_t n) const {
    if (n < 0 || n >= mCount) Broken("pIdx>=0 && pIdx<mCount", __LINE__);
    return mItems[n];
}

void GSTacSelection::Clear() {
    // Must run before the count is reset, because the loop needs the old count to reach the ships
    // whose marks are removed. Squadrons get no mark in AddSquadron, so a squadron list skips the
    // loop.
    if (ContainsShips)
        for (int32_t i = 0; i < mCount; ++i)
            if (TShip* s = mItems[i]->AsTShip()) s->SetSelected(false);
    mCount = 0;
}

void GSTacSelection::AddShip(TShip* ship) {
    // The kind may change only while the list is empty; afterwards the flag describes every item
    // in it. Nothing here filters duplicates, so a caller that wants unique entries has to ask
    // Contains first.
    if (!(mCount == 0 || ContainsShips)) Broken("Items.Count()==0 || ContainsShips", __LINE__);
    ContainsShips = true;
    Push(ship);
    ship->SetSelected(true);
}

void GSTacSelection::AddSquadron(TWeapon* squadron) {
    if (!(mCount == 0 || !ContainsShips)) Broken("Items.Count()==0 || !ContainsShips", __LINE__);
    ContainsShips = false;
    Push(squadron);
}

void GSTacSelection::Append(Vars* item) { Push(item); }

void GSTacSelection::Remove(Vars* item) {
    for (int32_t i = 0; i < mCount; ++i) {
        if (mItems[i] != item) continue;
        if (ContainsShips)
            if (TShip* s = item->AsTShip()) s->SetSelected(false);
        // Closes the gap with memmove because source and destination overlap. With five items and
        // i = 1, 5 - 1 - 1 = 3 pointers move down one place; removing the last item moves none.
        std::memmove(mItems + i, mItems + i + 1, sizeof(Vars*) * size_t(mCount - i - 1));
        --mCount;
        return;
    }
}

bool GSTacSelection::Contains(const Vars* item) const {
    for (int32_t i = 0; i < mCount; ++i)
        if (mItems[i] == item) return true;
    return false;
}

void GSTacSelection::CopyFrom(const GSTacSelection& other) {
    // Copying a list onto itself has to stop here, since Clear would empty the source before it is
    // read.
    if (&other == this) return;
    Clear();
    // Set only after Clear, which needs the old flag to know whether the outgoing items are ships
    // to deselect. Ships present in both lists lose their mark there and get it back in the loop.
    ContainsShips = other.ContainsShips;
    for (int32_t i = 0; i < other.mCount; ++i) {
        Push(other.mItems[i]);
        if (ContainsShips)
            if (TShip* s = other.mItems[i]->AsTShip()) s->SetSelected(true);
    }
}

TShip* GSTacSelection::GetSelectedShip(int32_t n) const {
    if (!ContainsShips) Broken("ContainsShips", __LINE__);
    Vars* v = At(n);
    return v ? v->AsTShip() : nullptr;
}

TWeapon* GSTacSelection::GetSelectedSquadron(int32_t n) const {
    if (ContainsShips) Broken("!ContainsShips", __LINE__);
    Vars* v = At(n);
    TDevice* d = v ? v->AsTDevice() : nullptr;
    return d ? d->AsTWeapon() : nullptr;
}

int GSTacSelection::CommandState(TCommand* command) const {
    if (!command || command->Disabled || mCount == 0) return 0;
    int can = 0, has = 0;
    for (int32_t i = 0; i < mCount; ++i) {
        if (command->CanExecute(mItems[i], nullptr)) ++can;
        if (HasOrder(mItems[i], ContainsShips, command)) ++has;
    }
    // Tested before the has count, so an order that every item already runs still gives 0 when
    // none can execute it now. With three ships of which one can and none has it, the result is 1;
    // when all three have it and one can, it is 2.
    if (can == 0) return 0;
    return has == mCount ? 2 : 1;
}

bool GSTacSelection::CanAnyExecute(TCommand* command, Vars* target) const {
    if (!command) return false;
    for (int32_t i = 0; i < mCount; ++i)
        if (command->CanExecute(mItems[i], target)) return true;
    return false;
}

// ---------------------------------------------------------------- the record

void GSTacticalState::SetDefaults() {
    // Runs before the flag is set to ships, because Clear goes by the old kind. The stored groups,
    // the hover fields and the pending order are left as they are.
    Selection.Clear();
    Selection.ContainsShips = true;
    SelMode = 0;
    CurrentShip = nullptr;
    CurrentSquadron = nullptr;
    SelGroup = -1;
    ShowOwnShipPanel = false;
    ShowEnemyShipPanel = true;
    ShowEnemyDevicePanel = true;
    EnemyDevSelTab = 0;
    OSLSort = 2;
    OSLSOrtAsc = true;
    ESLSort = 3;
    ESLSOrtAsc = false;
}

bool GSTacticalState::Save(CVFile* f, const std::string& indent) const {
    const std::string in = indent + "\t";
    const char* i = in.c_str();
    // The results are joined with &=, which does not short-circuit: later lines are still
    // attempted after a failed write, and a single failure makes the result false.
    bool ok = f->WriteFormatted("\n%s%s\n", indent.c_str(), "GSTACTICAL");
    ok &= f->WriteFormatted("%sSelMode %d\n", i, SelMode);
    ok &= f->WriteFormatted("%sSelGroup %d\n", i, SelGroup);
    // The kind flag comes first because ReadSelection needs it to check the ids. Two ships give a
    // line such as "Selection 1 0xF0000010 0xF0000011 ;", and an empty list still gets its flag
    // and the closing semicolon.
    ok &= f->WriteFormatted("%sSelection %u", i, unsigned(Selection.ContainsShips));
    for (int32_t n = 0; n < Selection.Count(); ++n) ok &= f->WriteFormatted(" 0x%08X", Selection.At(n)->GetID());
    ok &= f->WriteFormatted(" ;\n");
    ok &= f->WriteFormatted("%sShowOwnShipPanel %u\n", i, unsigned(ShowOwnShipPanel));
    ok &= f->WriteFormatted("%sShowEnemyShipPanel %u\n", i, unsigned(ShowEnemyShipPanel));
    ok &= f->WriteFormatted("%sShowEnemyDevicePanel %u\n", i, unsigned(ShowEnemyDevicePanel));
    ok &= f->WriteFormatted("%sEnemyDevSelTab %d\n", i, EnemyDevSelTab);
    ok &= f->WriteFormatted("%sOSLSort %d\n", i, OSLSort);
    ok &= f->WriteFormatted("%sOSLSOrtAsc %u\n", i, unsigned(OSLSOrtAsc));
    ok &= f->WriteFormatted("%sESLSort %d\n", i, ESLSort);
    ok &= f->WriteFormatted("%sESLSOrtAsc %u\n", i, unsigned(ESLSOrtAsc));
    ok &= f->WriteFormatted("%sEND\n", indent.c_str());
    return ok;
}

namespace {

// An integer value; at the end of the data "Unexpected end of file" (the
// value 0), another token "Not an integer".
int32_t ReadValue(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_INTEGER) r->InputError("Not an integer");
    // The token was taken only to check its kind; putting it back lets ReadInteger parse the same
    // text itself.
    r->UnreadToken();
    return r->ReadInteger();
}

// A saved selection: the kind flag, object ids of that kind, then ";". A
// ship list takes only battle ships, a squadron list only squadrons, so a
// save never mixes the kinds or hands the screen another kind of object.
void ReadSelection(CVReader* r, GSTacSelection& list) {
    const bool ships = ReadValue(r) != 0;
    // Forget rather than Clear: the old entries are dropped without being dereferenced, so no
    // ship's mark changes while loading.
    list.Forget();
    list.ContainsShips = ships;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k != TOKEN_INTEGER) {
            if (k != TOKEN_SYMBOL || std::strcmp(tok, ";") != 0) r->InputError("%s", "");
            return;
        }
        r->UnreadToken();
        // The cast makes the range test below work on the unsigned value: 0xF0000001 held in a
        // signed 32-bit integer is -268435455. Smaller ids are not looked up at all and count as
        // not found.
        const uint32_t id = uint32_t(r->ReadInteger());
        Vars* object = id >= 0xF0000000u ? Vars::FromBits(id) : nullptr;
        if (!object) r->InputError("Object not found");
        const bool isShip = object->AsTShip() != nullptr;
        if (ships ? !isShip : !IsSquadronWeapon(object))
            r->InputError(ships ? "Not a ship in a ship selection" : "Not a squadron in a squadron selection");
        list.Append(object);
    }
}

}  // namespace

// Keys may come in any order, and a key that is absent leaves its field at the value it had, so
// defaults have to be set beforehand. A repeated key overwrites the earlier value.
void GSTacticalState::Load(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        auto is = [&](const char* key) { return strcasecmp(tok, key) == 0; };
        if (is("END")) return;
        if (is("SelMode")) {
            const int32_t v = ReadValue(r);
            if (v < 0 || v > 3) r->InputError("SelMode %d is outside 0..3", v);
            SelMode = v;
        } else if (is("SelGroup")) {
            const int32_t v = ReadValue(r);
            // The range is that of the four stored groups, 0 to 3, with -1 for none.
            if (v < -1 || v > 3) r->InputError("SelGroup %d is outside -1..3", v);
            SelGroup = v;
        } else if (is("Selection")) {
            ReadSelection(r, Selection);
        } else if (is("ShowOwnShipPanel")) {
            ShowOwnShipPanel = ReadValue(r) != 0;
        } else if (is("ShowEnemyShipPanel")) {
            ShowEnemyShipPanel = ReadValue(r) != 0;
        } else if (is("ShowEnemyDevicePanel")) {
            ShowEnemyDevicePanel = ReadValue(r) != 0;
        } else if (is("OSLSOrtAsc")) {
            OSLSOrtAsc = ReadValue(r) != 0;
        } else if (is("ESLSOrtAsc")) {
            ESLSOrtAsc = ReadValue(r) != 0;
        } else if (is("EnemyDevSelTab")) {
            // Stored without a range check, unlike SelMode and SelGroup.
            // GSTacEnemyDevices::SetShip clamps the tab to 0..3 when it takes it over, and
            // SortCaption gives an empty text for a sort index outside 0..3.
            EnemyDevSelTab = ReadValue(r);
        } else if (is("OSLSort")) {
            OSLSort = ReadValue(r);
        } else if (is("ESLSort")) {
            ESLSort = ReadValue(r);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// ---------------------------------------------------------------- sort captions

namespace {
std::string gSortCaptions[4];
bool gSortCaptionsLoaded = false;
}  // namespace

void LoadSortCaptions() {
    if (gSortCaptionsLoaded) return;
    const char* keys[4] = {"taccap_Sort_Size", "taccap_Sort_Range", "taccap_Sort_Damage", "taccap_Sort_Priority"};
    // A caption the table did not have (a battle screen built before the
    // universe's texts are read) is its key: it is looked up again on the
    // next call instead of showing the key for the rest of the run.
    gSortCaptionsLoaded = true;
    for (int i = 0; i < 4; ++i) {
        gSortCaptions[i] = GetText(keys[i]);
        if (gSortCaptions[i] == keys[i]) gSortCaptionsLoaded = false;
    }
}

const char* SortCaption(int32_t sort) {
    // The returned pointer belongs to a shared string. While a caption is still missing, each call
    // assigns the strings again, so the pointer should not be kept across calls.
    LoadSortCaptions();
    return sort >= 0 && sort < 4 ? gSortCaptions[sort].c_str() : "";
}

const char* ShipShownName(TShip* ship) {
    if (!ship) return "";
    return ship->uShip ? ship->uShip->GetName() : ship->GetName();
}

void EmptyBuffer(guiVertexBuffer* b) {
    if (!b) return;
    b->mVisible = false;
    // Only the counts go to zero; the capacities stay, so the same buffer can be filled again
    // without a new allocation.
    b->mVtxCnt = b->mIdxCnt = b->mPrimCnt = 0;
}

void BuildHighlightStrip(guiVertexBuffer* b, const guiRect& r, DTexture* texture) {
    if (!b) return;
    // Six vertices and twelve indices are written below without further checks, so a smaller
    // buffer is emptied instead of overrun.
    if (b->mVtxCap < 6 || b->mIdxCap < 12) {
        EmptyBuffer(b);
        return;
    }
    const float w = r.x2 - r.x1, h = r.y2 - r.y1 - 2;
    const float tw = TexImageWidth(texture), th = TexImageHeight(texture);
    // Texture coordinates count repeats of the image: a strip 100 wide and 18 high with a 50 by 9
    // texture gets u = 2 and v = 2. A missing size gives 0 instead of a division by zero.
    const float u = tw > 0 ? w / tw : 0, v = th > 0 ? h / th : 0;
    // Three columns (left edge, middle, right edge), top row then bottom
    // row: the grid shows fully in the middle and fades out to both ends.
    const float xs[3] = {r.x1, r.x1 + w / 2, r.x2};
    const float us[3] = {0, u / 2, u};
    const uint32_t cs[3] = {0x00FFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu};
    for (int i = 0; i < 3; ++i) {
        b->Vertices[i] = {xs[i], r.y1, cs[i], us[i], 0};
        b->Vertices[3 + i] = {xs[i], r.y1 + h, cs[i], us[i], v};
    }
    // Four triangles, two for each half. Vertices 0 to 2 are the top row and 3 to 5 the bottom
    // row, so the left half uses 0, 1, 3, 4 and the right half 1, 2, 4, 5.
    static const uint16_t kIndices[12] = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4};
    std::memcpy(b->Indices, kIndices, sizeof kIndices);
    b->mColor = 0xFFFFFFFFu;
    b->mTexture = texture;
    b->mPrimitive = GuiTriangleList;
    b->mBlend = 69;
    b->mFilter = 0;
    b->Reserve(6, 12, 4);
}
