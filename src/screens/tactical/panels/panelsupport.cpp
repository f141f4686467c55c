/*
 * Gives the battle panels their shared lookups and small queries. The helpers keep no state of
 * their own: they read globals such as DS, TheGame, tScene and gMulti on each call and fall back
 * to a default when these are null. A texture that cannot be found is reported only while DS
 * exists, so without DS the texture lookups return null silently.
 */
#include "screens/tactical/panels/panelsupport.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "net/mpsettings.h"
#include "net/session/gmulti.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gdialogwnd.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"

DTexture* PanelTexture(const char* name, const char* field, const char* file, unsigned line) {
    DTexture* t = DS ? DTexture::GetTexture(DS, name) : nullptr;
    if (!t && DS) {
        std::string expr = std::string(field) + " = Game->DS->GetTexture(\"";
        // Doubles each backslash so that the reported expression reads like source text: Icons\box
        // comes out as Icons\\box.
        for (const char* c = name; *c; ++c) expr += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
        expr += "\")";
        ReportAssertion(expr.c_str(), file, line);
    }
    return t;
}

float PanelTexW(const DTexture* t) { return t ? TexImageWidth(t) : 0.0f; }
float PanelTexH(const DTexture* t) { return t ? TexImageHeight(t) : 0.0f; }

guiVertexBuffer* PanelTextBuffer(int chars) {
    // Each character is a quad of four vertices, drawn as two triangles with six indices, so 64
    // characters take 256 vertices and 384 indices.
    return new guiVertexBuffer(true, 4 * chars, 6 * chars, GuiTriangleList);
}

DTexture* RankIconTexture(int rank) {
    char name[32];
    std::snprintf(name, sizeof name, "Icons\\rank_%02i", rank);
    DTexture* t = DS ? DTexture::GetTexture(DS, name) : nullptr;
    if (!t && DS) LogPrint("battle screen: no rank icon \"%s\" for rank %d", name, rank);
    return t;
}

DTexture* FaceTexture(int face) {
    // The dialog's manager takes precedence; the game's own is used only while the dialog has
    // none.
    cNpcManager* m = guiDialogNPC::Npcs ? guiDialogNPC::Npcs : (TheGame ? TheGame->npcManager : nullptr);
    if (!m) return nullptr;
    if (face < 0 || face >= kCaptainCount) {
        LogPrint("battle screen: face %d is outside 0..%d, the default face is shown", face, kCaptainCount - 1);
        face = 0;
    }
    return m->GetFace(face);
}

int GetRankIdx(const UNPC* captain) { return captain ? captain->Rank : 0; }

bool TacGuiEnabled(int element) {
    if (!tScene || element < 10 || element > 14) return true;
    // Elements 10..14 are the scene's flags 5..9.
    return tScene->GUIEnable[element - 6] != 0;
}

bool TacMultiplayer() { return NetInSession() || (tScene && tScene->Multiplayer); }

bool ManualControlAllowed(const TShip* ship) {
    if (!ship || !TacMultiplayer() || !gMulti) return true;
    // This range check must stay ahead of the lookup below, which indexes Players with the same
    // value.
    if (ship->PlayerIndex < 0 || ship->PlayerIndex >= kMPPlayers) return true;
    const MPPlayerSlot& player = gMulti->Block.Players[ship->PlayerIndex];
    if (player.PlayerId == 0) return true;
    const MPTeamSettings* team = gMulti->TeamOf(player);
    return !team || team->TeamId == 0 || team->SimulatorPanel;
}

float HullDamageFraction(const TShip* ship) {
    if (!ship) return 0;
    const float hp = ship->HPmax();
    return hp > 0 ? std::clamp(ship->HullPoints() / hp, 0.0f, 1.0f) : 0.0f;
}

bool HasWorkingShield(const TShip* ship) { return ship && ship->ShieldDevice && ship->ShieldDevice->IsActive(); }

guiFont* PanelFont() { return GuiFontSmall; }

float PanelTextHeight() {
    const guiFont* f = PanelFont();
    // The cast cuts instead of rounding: a cell height of 13 at scale 1.25 is 16.25 and gives 16.
    return f ? float(int(float(f->CellHeight()) * f->Scale())) : 0.0f;
}
