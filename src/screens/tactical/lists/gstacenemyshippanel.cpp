/*
 * Keeps one focused object, a ship or a gate, and turns its state into a card in three stages.
 * Refresh reads the battle and universe objects into plain fields, Rebuild turns those fields into
 * vertex buffers and bar rectangles, and OnDraw only submits what Rebuild prepared. SetShip and
 * SetGate clear each other's pointer, so at most one object is shown. Refresh has to run before
 * Rebuild, because the flags it sets decide which rows take up height. OnUpdate repeats the
 * refresh and marks the layout dirty, so the card follows changes in the object.
 */
#include "screens/tactical/lists/gstacenemyshippanel.h"

#include <algorithm>
#include <cmath>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/lists/shiplistrow.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/gates/tgate.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSTacEnemyShipPanel)
QUARN_DEFINE_TYPE_TAG(GSTacGroupPanel)
using namespace shiplists;

namespace {

constexpr uint32_t kCaptionColour = 0xCCFFFFFFu, kValueColour = 0xFFD9B998u, kTheoryColour = 0xCCBAE0F9u;
// These index mTexts and mDrawn, which have ten entries each. OnDraw loops from kClassCap to
// kRaceVal, so those four must stay next to each other.
enum : int { kName, kClassCap, kClassVal, kRaceCap, kRaceVal, kTheoryCap, kTheoryVal, kAvailCap, kScanCap, kSecretCap };

// The result points into the object's own string, so copy it before the object can change or go
// away.
const char* Shown(const HasName* n) { return n->DisplayName.empty() ? n->Name.c_str() : n->DisplayName.c_str(); }
// Rounds the size apart from the position, so a bar keeps its pixel size wherever it stands. With
// x 10.4 and w 20.4 it spans 10 to 30, while rounding the right edge of 30.8 would give 31.
guiRect Rounded(float x, float y, float w, float h) { return {RoundHalfUp(x), RoundHalfUp(y), RoundHalfUp(x) + RoundHalfUp(w), RoundHalfUp(y) + RoundHalfUp(h)}; }

}  // namespace

GSTacEnemyShipPanel::GSTacEnemyShipPanel(GSTactical* owner)
    : guiControl("ESP", nullptr, guiRect{0, 0, 10, 10}, owner), mOwner(owner) {
    static const char* const kKeys[6] = {"taccap_ESP_Class",   "taccap_ESP_Race",    "taccap_ESP_Theory",
                                         "taccap_ESP_Avail",   "taccap_ESP_Scanned", "taccap_ESP_Secret"};
    for (int i = 0; i < 6; ++i) mCaptions[i] = GetText(kKeys[i]);
    static const char* const kBkg[4] = {"Gui\\Tactics\\EnemyShipPanel\\PanelBkgC", "Gui\\Tactics\\EnemyShipPanel\\PanelBkgH",
                                        "Gui\\Tactics\\EnemyShipPanel\\PanelBkgV", "Gui\\Tactics\\EnemyShipPanel\\PanelBkgI"};
    for (int i = 0; i < 4; ++i) mTexBkg[i] = GuiTextureOrAssert(kBkg[i], "mTexBkg");
    mTexUnknown = GuiTextureOrAssert("Gui\\unknownship", "mTexUnknown");
    mTexGate = GuiTextureOrAssert("Gui\\QuarnGate", "mTexGate");
    mTexGateOpen = GuiTextureOrAssert("Gui\\QuarnGate_OPEN", "mTexGateOpen");
    // Each character takes four vertices and six indices, so the 64 characters of the class value
    // get 256 and 384.
    for (int i = 0; i < 10; ++i) {
        const int chars = i == kClassCap || i == kRaceCap ? 16 : i == kClassVal ? 64 : 32;
        mTexts[i] = new guiVertexBuffer(true, 4 * chars, 6 * chars, GuiTriangleList);
    }
    mIconVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mLines = new guiVertexBuffer(true, 6, GuiLineList);
    for (int i = 0; i < 5; ++i) {
        mBars[i] = new guiQuarnProgressBar(guiRect{0, 0, 10, 10});
        mBars[i]->LoadTextures(i == kHullBar ? 1 : 3);
    }
    const float sw = float(owner->Width());
    // The card is 162 wide and its right edge stays 185 from the screen's right edge. On a 1920
    // wide screen it spans 1573 to 1735. Rebuild repeats this sum, so change both together.
    const float left = sw - 180 - 5 - 162;
    mRect = {left, 0, left + 162, 10};
    owner->Controls().Add(this);
    UpdateAbsoluteRect();
    Hide(false);
}

// mIcon is not released here, because it only borrows one of the textures released below.
GSTacEnemyShipPanel::~GSTacEnemyShipPanel() {
    for (DTexture*& t : mTexBkg) GuiReleaseTexture(t);
    for (DTexture** t : {&mTexUnknown, &mTexGate, &mTexGateOpen, &mClassIcon}) GuiReleaseTexture(*t);
    for (guiVertexBuffer* b : mTexts) delete b;
    delete mIconVb;
    delete mLines;
    for (guiQuarnProgressBar* b : mBars) delete b;
}

// The pointer is kept and read again at each update, so the ship must be cleared from the card
// before it is destroyed. A null ship hides the card.
void GSTacEnemyShipPanel::SetShip(TShip* ship) {
    mShip = ship;
    mGate = nullptr;
    if (!ship) {
        Clear();
        return;
    }
    // The fields must be filled before Rebuild lays them out, and the log line below needs the
    // fresh name.
    OnUpdate(0, true);
    Rebuild();
    // With the switch off the content is still brought up to date, but the card's visibility is
    // left alone.
    if (TacState.ShowEnemyShipPanel) Show(false);
    LogPrint("enemy ship card: %s", mName.c_str());
}

void GSTacEnemyShipPanel::SetGate(TGate* gate) {
    mGate = gate;
    mShip = nullptr;
    if (!gate) {
        Clear();
        return;
    }
    // Refreshes the fields and sets mDirty, but unlike SetShip does no layout here.
    OnUpdate(0, true);
    if (TacState.ShowEnemyShipPanel) Show(false);
}

// The class icon stays loaded, so focusing another identified ship of the same class needs no new
// load.
void GSTacEnemyShipPanel::Clear() {
    mShip = nullptr;
    mGate = nullptr;
    Hide(false);
}

// The subname is ignored: every request gets the middle of the bottom edge.
bool GSTacEnemyShipPanel::GetPoint(const char*, guiPoint* out) {
    *out = {(mAbsRect.x1 + mAbsRect.x2) * 0.5f, mAbsRect.y2};
    return true;
}

void GSTacEnemyShipPanel::SetBar(int i, float fraction, bool tinted) { GSTacShipRow::SetBar(mBars[i], fraction, tinted); }

void GSTacEnemyShipPanel::Refresh() {
    mClass.clear();
    mRace.clear();
    mTheory.clear();
    // Optional rows start switched off each time, so a row from the previous object or state
    // cannot linger through an early return.
    mShieldRow = mTechRows = mSecretRow = mClassZero = false;
    if (!mShip && !mGate) return;
    const int race = PlayerRace();
    if (mShip) {
        TShip* s = mShip;
        UShip* u = s->uShip;
        // The range check comes first because race is an index into Identified; a race outside it
        // sees the ship as unidentified.
        const bool known = race >= 0 && race < kShipRaces && s->Identified[race] != 0;
        CutInto(mName, known ? ShipShownName(s) : GetText("taccap_ESL_Unknown"), 32);
        CheckShownName(mName.c_str(), "ship name");
        UpperCaseText(mName);
        // The class icon, or the unknown image when it does not load.
        const UShipClass* cls = u ? u->Class : nullptr;
        // The icon is loaded only when the class changes, not at every update. mIconClass is set
        // even if the load gives nothing, so a failed load is not repeated while the class stays
        // the same.
        if (known && cls != mIconClass) {
            GuiReleaseTexture(mClassIcon);
            mIconClass = cls;
            mClassIcon = DS ? DTexture::GetTexture(DS, cls && !cls->GUIIcon.empty() ? cls->GUIIcon.c_str()
                                                                                   : "icons\\E_cruiser")
                            : nullptr;
        }
        mIcon = known && mClassIcon ? mClassIcon : mTexUnknown;
        // Such a ship gets only its name and image. Rebuild and OnDraw both test mClassZero to
        // leave out the rest.
        if (!ClassNonZero(s)) {
            mClassZero = true;
            return;
        }
        // Class and race need identification, but the hull and shield bars below are filled for an
        // unidentified ship too. A ship type takes precedence over the class as the class text.
        if (known && u) {
            mClass = u->ShipType ? Shown(u->ShipType) : cls ? Shown(cls) : "";
            UpperCaseText(mClass);
            mRace = s->GetCaptionText(race);
            UpperCaseText(mRace);
        }
        mShieldRow = s->ShieldDevice != nullptr;
        if (mShieldRow) {
            mShield = std::max(0.0f, ShieldFraction(s));
            SetBar(kShieldBar, mShield, false);
        }
        mHull = shiplists::HullFraction(s);
        SetBar(kHullBar, mHull, true);
        const TechCatRecord* cat = u ? u->techCategory : nullptr;
        // Technology rows need both a category and at least one scanned point.
        mTechRows = cat && u->techPointsScanned != 0;
        const UTheory* secret = u ? u->secret : nullptr;
        mSecretRow = secret && secret->ScannedPoints != 0;
        if (mTechRows) {
            const UTheory* th = cat->Theory;
            if (th) mTheory = Shown(th);
            const int T = u->techPoints;
            const int missing = th ? th->Point - th->ScannedPoints : 0;
            // What can still be gained is capped by the ship's points, the category's maximum and
            // what the theory lacks, and never drops below 0. With 100 points, a maximum of 80 and
            // a theory at 470 of 500, avail is 30, shown against 100. Without a theory missing is
            // 0, and so is avail.
            const int avail = std::max(0, std::min({T, cat->MaxPoints, missing}));
            mAvail = Fraction(float(avail), float(T));
            mScanned = Fraction(float(u->techPointsScanned), float(T));
            SetBar(kAvailBar, mAvail, false);
            SetBar(kScannedBar, mScanned, false);
        }
        if (mSecretRow) {
            mSecret = Fraction(float(secret->ScannedPoints), float(secret->Point));
            SetBar(kSecretBar, mSecret, false);
        }
        return;
    }
    const UTheory* secret = mGate->QuarnGate ? mGate->QuarnGate->secret : nullptr;
    // A gate without a secret is known from the start; otherwise the secret must be complete. At
    // 40 of 100 the gate shows the unknown text and image with a progress bar; at 100 of 100 it
    // shows its name and keeps the bar.
    const bool known = !secret || secret->ScannedPoints == secret->Point;
    CutInto(mName, known ? mGate->GetName() : GetText("taccap_ESL_UnknownEnt"), 32);
    UpperCaseText(mName);
    mIcon = !known ? mTexUnknown : mGate->QuarnGate && !mGate->QuarnGate->Locked ? mTexGateOpen : mTexGate;
    mSecretRow = secret && secret->ScannedPoints != 0;
    if (mSecretRow) {
        mSecret = Fraction(float(secret->ScannedPoints), float(secret->Point));
        SetBar(kSecretBar, mSecret, false);
    }
}

// Works only in the call made with before set; the time step plays no part.
void GSTacEnemyShipPanel::OnUpdate(float, bool before) {
    if (!before) return;
    Refresh();
    mDirty = true;
}

// Stacks the rows from the top with o as the running offset from y1, each row adding its own
// height. The frame comes last because its height is known only then.
void GSTacEnemyShipPanel::Rebuild() {
    for (bool& d : mDrawn) d = false;
    // Just left of the enemy list, whatever size the window took.
    const float left = float(mOwner->Width()) - 180 - 5 - 162;
    // This must precede the reading of mAbsRect below, or the rows would be laid out at the old
    // place after a window resize.
    if (mRect.x1 != left) {
        mRect.x1 = left;
        mRect.x2 = left + 162;
        UpdateAbsoluteRect();
    }
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2;
    const float L = x1 + 4, V = x1 + 64;
    guiFont* f = GuiFontSmall;
    // An empty text leaves its mDrawn entry false, so OnDraw skips the buffer and whatever an
    // earlier layout left in it.
    auto text = [&](int i, float x, float y, const std::string& t, uint32_t colour) {
        if (!f || t.empty()) return;
        mTexts[i]->SetText({x, y}, t.c_str(), colour, f, i == kClassVal ? 64 : 32);
        mDrawn[i] = true;
    };
    text(kName, L, y1 + 2, mName, kCaptionColour);
    const float w = mIcon ? PanelTexW(mIcon) : 0, h = mIcon ? PanelTexH(mIcon) : 0;
    if (mIcon) AddTexturedRect(mIconVb, {L, y1 + 17}, mIcon, 0xFFFFFFFFu, 71);
    else EmptyBuffer(mIconVb);
    float o = 17 + h + 2;
    const bool content = mGate || (mShip && !mClassZero);
    float separators[2];
    int seps = 0;
    if (mShip && content) {
        const float bh = PanelTexH(mBars[kHullBar]->mTexBkgTile);
        mBars[kHullBar]->SetRect(Rounded(L, y1 + o, w, bh));
        mBars[kHullBar]->Rebuild();
        o += bh + 2;
        if (mShieldRow) {
            mBars[kShieldBar]->SetRect(Rounded(L, y1 + o, w, bh));
            mBars[kShieldBar]->Rebuild();
            o += bh + 2;
        }
    }
    if (!mClass.empty() && f) {
        text(kClassCap, L, y1 + o, mCaptions[0], kCaptionColour);
        // The class name may wrap, so the returned height moves the following rows. The wrap width
        // is 162 - 64 - 4 = 94, the same as the bars in barRow. This bypasses text(), so mDrawn is
        // set by hand.
        const float th = mTexts[kClassVal]->SetWrappedText({V, y1 + o}, mClass.c_str(), kValueColour, f, x2 - V - 4,
                                                           '@', nullptr);
        mDrawn[kClassVal] = true;
        o += th + 4;
    }
    if (!mRace.empty()) {
        text(kRaceCap, L, y1 + o, mCaptions[1], kCaptionColour);
        text(kRaceVal, V, y1 + o, mRace, kValueColour);
        o += 14;
    }
    auto barRow = [&](int capText, const std::string& caption, int bar) {
        text(capText, L, y1 + o, caption, kCaptionColour);
        const float bh = PanelTexH(mBars[bar]->mTexBkgTile);
        // Centres the bar in its 14 high row: a bar 8 high starts 3 below the row's top.
        mBars[bar]->SetRect(Rounded(V, y1 + o + (14 - bh) * 0.5f, 94, bh));
        mBars[bar]->Rebuild();
        o += 14;
    };
    if (mTechRows) {
        if (!mTheory.empty()) {
            o += 2;
            separators[seps++] = o;
            o += 2;
            text(kTheoryCap, L, y1 + o, mCaptions[2], kCaptionColour);
            text(kTheoryVal, V, y1 + o, mTheory, kTheoryColour);
            o += 14;
        }
        barRow(kAvailCap, mCaptions[3], kAvailBar);
        barRow(kScanCap, mCaptions[4], kScannedBar);
    }
    if (mSecretRow) {
        if (!mTechRows) o += 2;
        // At most one line comes from the theory and one from the secret, which is what separators
        // and pts are sized for.
        separators[seps++] = o;
        o += 2;
        barRow(kSecretCap, mCaptions[5], kSecretBar);
    }
    mFrame.Clear();
    mFrame.AddFramedBox({x1, y1, x2, y1 + o + 2}, {16, 16, 16, 16}, mTexBkg[0], mTexBkg[1], mTexBkg[2], mTexBkg[3],
                        32, 16, 16, 16, 0);
    guiPoint pts[4];
    for (int i = 0; i < seps; ++i) {
        pts[2 * i] = {x1 + 1, y1 + separators[i] - 1};
        pts[2 * i + 1] = {x2, y1 + separators[i] - 1};
    }
    if (seps) mLines->SetLines(pts, 2 * seps, 0xFFAB8D6Eu, 65);
    else EmptyBuffer(mLines);
    mDirty = false;
    // Only the bottom edge moves, so the positions laid out above from x1 and y1 stay valid.
    if (mRect.y2 - mRect.y1 != o + 2) {
        mRect.y2 = mRect.y1 + o + 2;
        UpdateAbsoluteRect();
    }
}

void GSTacEnemyShipPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame.Draw();
    if (mDrawn[kName]) mTexts[kName]->Draw();
    if (mIconVb->mVtxCnt > 0) mIconVb->Draw();
    // The same condition as content in Rebuild; keep the two alike, or bars that were not laid out
    // for this object would be drawn.
    if (!(mGate || (mShip && !mClassZero))) return;
    if (mShip) {
        const bool wreck = mShip->State.Condition == 1;
        // A ship in condition 1 loses its shield bar, but Rebuild still reserves the space, so the
        // rows below do not shift.
        if (mShieldRow && !wreck) mBars[kShieldBar]->Draw();
        mBars[kHullBar]->Draw();
    }
    for (int i = kClassCap; i <= kRaceVal; ++i)
        if (mDrawn[i]) mTexts[i]->Draw();
    if (mTechRows && !mTheory.empty()) {
        for (int i : {kTheoryCap, kTheoryVal, kAvailCap, kScanCap})
            if (mDrawn[i]) mTexts[i]->Draw();
        mBars[kAvailBar]->Draw();
        mBars[kScannedBar]->Draw();
    }
    if (mSecretRow) {
        if (mDrawn[kSecretCap]) mTexts[kSecretCap]->Draw();
        mBars[kSecretBar]->Draw();
    }
    if (mLines->mVtxCnt > 0) mLines->Draw();
}

// Joins the owner's controls and starts hidden like the card, but has no code of its own that
// shows it.
GSTacGroupPanel::GSTacGroupPanel(GSTactical* owner) : guiControl("GroupPanel", nullptr, guiRect{2000, 0, 2100, 10}, owner) {
    owner->Controls().Add(this);
    Hide(false);
}
