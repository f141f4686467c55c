// The hull inscription: the ship's name and hull number painted once into a
// 256 x 64 texture that the hull's "__inscription__" parts show, painted
// again after the device comes back from a reset.

#include <cstdio>
#include <cstring>
#include <string>

#include "basic/core/common.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dresource.h"
#include "engine/effects/defxbase.h"
#include "engine/scene/senvmap.h"
#include "script/texts.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"

// Forwards the device's loss and reset to the ship.
class TInscriptionKeeper : public DDeviceResetSensitive {
public:
    explicit TInscriptionKeeper(TShip* ship) : ship_(ship) {}
    void OnLost() override { ship_->OnLost(); }
    void OnReset() override { ship_->OnReset(); }

private:
    TShip* ship_;
};

namespace {

constexpr uint32_t kInscriptionBackground = 0x00000D1Au;

// The mesh's inscription parts were given their slot already (the mesh is
// shared by every ship of the class: its colours are scaled once).
bool InscriptionPrepared(const DMesh* mesh) {
    for (const DMeshPart* p = mesh->Parts; p; p = p->Next)
        for (const DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (const DMeshBatch* b = l->First; b; b = b->Next)
                if (b->InscriptionSlot >= 0) return true;
    return false;
}

void ReleaseInscription(TShip* ship) {
    if (!ship->Inscription) return;
    ship->Inscription->Release();
    delete ship->Inscription;
    ship->Inscription = nullptr;
}

}  // namespace

uint16_t HullNumberOf(const char* name) {
    uint16_t h = 0;
    if (!name) return 0;
    for (size_t i = 0; name[i] && name[i + 1]; ++i)
        h ^= uint16_t(uint8_t(name[i]) | (uint16_t(uint8_t(name[i + 1])) << 8));
    return h;
}

void FormatHullNumber(const char* format, int number, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = 0;
    if (!format || !*format) return;
    if (!IsHullNumberFormat(format)) {
        std::snprintf(out, size, "%d", number);
        return;
    }
    // Checked above: exactly one integer conversion and nothing else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, size, format, number);
#pragma GCC diagnostic pop
}

bool PaintInscription(SInscriptionText& pen, const char* name, const char* format) {
    pen.color[0] = 0;
    pen.color[1] = 0.05f;
    pen.color[2] = 0.1f;
    pen.color[3] = 1.0f;
    // The name in capitals.
    pen.x = 3;
    pen.y = -8;
    pen.size = 47;
    pen.scale = 0.7f;
    // The ship's name is its own text unless the table has one for it: no
    // missing text either way.
    const std::string* text = name && *name ? gTexts.Find(name) : nullptr;
    std::string upper = text ? *text : std::string(name ? name : "");
    UpperCaseText(upper);
    pen.Print(upper.c_str());
    // The hull number.
    char line[64];
    FormatHullNumber(format, HullNumberOf(name) % 1000, line, sizeof line);
    pen.x = 3;
    pen.y = 30;
    pen.size = 34;
    pen.scale = 0.8f;
    if (pen.align & 1)
        pen.x -= pen.MeasureText(line) / 2;
    else if (pen.align & 2)
        pen.x -= pen.MeasureText(line);
    for (const char* c = line; *c; ++c) pen.PrintChar(uint8_t(*c));
    return true;
}

bool TShip::CreateInscription() {
    if (!Mesh) return true;
    if (EfxBase && !EfxBase->Inscriptions) {
        Mesh->RemoveInscriptions();
        return true;
    }
    if (!InscriptionPrepared(Mesh) && !Mesh->SetInscription(0.4f, 0)) return true;
    ReleaseInscription(this);
    auto* ins = new SInscription;
    if (!ins->Init(DS) || !ins->Begin(kInscriptionBackground) || !ins->TextLayer) {
        ins->Release();
        delete ins;
        return false;
    }
    Inscription = ins;
    if (!InscriptionKeeper) InscriptionKeeper = new TInscriptionKeeper(this);
    const char* name = uShip ? uShip->GetName() : "";
    const char* format = uShip && uShip->Class ? uShip->Class->Serial : "";
    PaintInscription(*ins->TextLayer, name, format);
    return ins->End();
}

void TShip::OnLost() { ReleaseInscription(this); }

void TShip::OnReset() {
    if (InscriptionKeeper) CreateInscription();
}

void BindInscription(TShip* ship) {
    if (ship->Mesh) ship->Mesh->Inscriptions[0] = ship->Inscription ? ship->Inscription->Texture : nullptr;
}

void ForgetInscription(TShip* ship) {
    ReleaseInscription(ship);
    delete ship->InscriptionKeeper;
    ship->InscriptionKeeper = nullptr;
}
