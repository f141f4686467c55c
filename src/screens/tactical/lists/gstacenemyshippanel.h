#pragma once
// The enemy ship card of the battle screen: the information card of the
// foreign ship or jump gate the player has focused, at the top edge of the
// screen just left of the enemy ship list. It shows the object's name and
// image; for a ship its hull and shield bars, class and race as far as the
// player's race has identified it, and as far as it has been scanned the
// technology it carries and the progress of a secret theory; for a gate
// the progress of the gate's secret. Its height follows its content. The
// enemy list's info switch shows and hides it.
// GSTacGroupPanel is the empty panel the screen keeps hidden.
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSTactical;
class TGate;
class TShip;
class guiQuarnProgressBar;

class GSTacEnemyShipPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacEnemyShipPanel(GSTactical* owner);
    ~GSTacEnemyShipPanel() override;

    // Shows a ship (refreshed and laid out at once; shown while the info
    // switch is on), a gate, or nothing (hidden).
    void SetShip(TShip* ship);
    void SetGate(TGate* gate);
    void Clear();
    TShip* ShownShip() const { return mShip; }
    TGate* ShownGate() const { return mGate; }

    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    bool GetPoint(const char* subname, guiPoint* out) override;

    // The content from the battle and the universe.
    void Refresh();

    // What the card shows now (tests and tools read these).
    const std::string& NameText() const { return mName; }
    const std::string& ClassText() const { return mClass; }
    const std::string& RaceText() const { return mRace; }
    const std::string& TheoryText() const { return mTheory; }
    DTexture* Icon() const { return mIcon; }
    bool ShieldRow() const { return mShieldRow; }
    bool TechRows() const { return mTechRows; }
    bool SecretRow() const { return mSecretRow; }
    float HullFraction() const { return mHull; }
    float AvailableFraction() const { return mAvail; }
    float ScannedFraction() const { return mScanned; }
    float SecretFraction() const { return mSecret; }
    guiQuarnProgressBar* Bar(int i) const { return i >= 0 && i < 5 ? mBars[i] : nullptr; }
    enum : int { kHullBar, kShieldBar, kAvailBar, kScannedBar, kSecretBar };

private:
    void SetBar(int i, float fraction, bool tinted);
    GSTactical* mOwner;
    TShip* mShip = nullptr;
    TGate* mGate = nullptr;
    std::string mCaptions[6];
    std::string mName, mClass, mRace, mTheory;
    DTexture* mIcon = nullptr;        // borrowed from the row cache or below
    DTexture* mClassIcon = nullptr;   // held
    const void* mIconClass = nullptr;
    bool mShieldRow = false, mTechRows = false, mSecretRow = false, mClassZero = false;
    float mHull = 0, mShield = 0, mAvail = 0, mScanned = 0, mSecret = 0;
    DTexture* mTexBkg[4] = {};
    DTexture* mTexUnknown = nullptr;
    DTexture* mTexGate = nullptr;
    DTexture* mTexGateOpen = nullptr;
    VertexBufferList mFrame{true};
    guiVertexBuffer* mTexts[10] = {};
    guiVertexBuffer* mIconVb = nullptr;
    guiVertexBuffer* mLines = nullptr;
    guiQuarnProgressBar* mBars[5] = {};
    bool mDrawn[10] = {};
};

// An empty control the screen keeps hidden.
class GSTacGroupPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacGroupPanel(GSTactical* owner);
    void* Object = nullptr;
};
