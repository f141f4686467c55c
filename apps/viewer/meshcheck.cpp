/*
 * Checks a mesh for modelling faults and gathers what is needed to show them. CheckInputFromFile
 * reduces a mesh file to markers, bounds and flags, calling BuildErrorDisplay for the geometry
 * faults; CheckMeshMarkers then judges that input, decides whether it is a ship or a cannon, and
 * returns messages and cannon placements. BuildErrorDisplay can also be used alone for the faulty
 * triangles and edges, and AdvanceFlashPhase times their flashing.
 */
#include "meshcheck.h"

#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "filelist.h"

namespace {

// The leading decimal number of a value, -1 without one.
int LeadingNumber(const std::string& value) {
    if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))) return -1;
    long n = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        n = n * 10 + (c - '0');
        // Stops long digit runs before they can overflow: "12345678" ends at 1234567, which is
        // still outside every range checked here.
        if (n > 1000000) break;
    }
    return int(n);
}

bool StartsNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && EqualNoCase(text.substr(0, n), prefix);
}

// Collects printf-style messages into the result it was given, so that result must outlive it. A
// message is cut at 511 characters before the stars are put in front.
class Reporter {
public:
    explicit Reporter(CheckResult& r) : r_(r) {}
    // The format is argument 2 for the attribute because the object itself counts as argument 1.
    void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[512];
        va_list a;
        va_start(a, format);
        std::vsnprintf(text, sizeof text, format, a);
        va_end(a);
        r_.messages.push_back(std::string("***** ") + text);
    }

private:
    CheckResult& r_;
};

}  // namespace

// Rebuilds the marker's text for messages: "slot" with "9" gives "#slot 9#", and a marker without
// a value gives "#fire#".
std::string CheckMarker::Tag() const { return "#" + keyword + (value.empty() ? "" : " ") + value + "#"; }

// Builds a frame at p0 whose z axis points to p2 and whose y axis leans towards up. The up vector
// must not be parallel to z, or the first cross product has no direction.
Matrix4 CannonPlacement(const Vector3& p0, const Vector3& p2In, const Vector3& up) {
    Vector3 p2 = p2In;
    // Points that coincide give no direction, so the z axis of the mesh is used instead.
    if (std::fabs(p2.x - p0.x) < 1e-4f && std::fabs(p2.y - p0.y) < 1e-4f && std::fabs(p2.z - p0.z) < 1e-4f)
        p2 = MakeVector(p2.x, p2.y, p0.z + 1.0f);
    const Vector3 z = NormalizedVector(VectorSub(p2, p0));
    const Vector3 x = NormalizedVector(VectorCross(up, z));
    // Needs no normalizing, as z and x are already unit vectors at right angles.
    const Vector3 y = VectorCross(z, x);
    return MatrixFromRows(x, y, z, p0);
}

// Works in three stages: the markers are read one by one and set flags, the flags decide the mesh
// type, and the checks of that type run. Missing items can only be reported after the loop, when
// every marker has been seen.
CheckResult CheckMeshMarkers(const CheckInput& in) {
    CheckResult r;
    Reporter log(r);
    if (in.untextured) log("untextured polygon (yellow flashing polygons)");
    if (in.identicalUV) log("bad texture projection: identical UV-s (red flashing polygons)");
    if (in.sharedEdge) log("more than two polygons shares the same edge (yellow flashing edges)");
    // Only the largest positive coordinate counts: a maximum of (4, 6, 29) is a boat, while one
    // coordinate of 30 makes it a full ship. Many rules below depend on this, so it is settled
    // first.
    r.boat = std::fmax(in.boxMax.x, std::fmax(in.boxMax.y, in.boxMax.z)) < 30.0f;

    bool weaponSlot = false, flakSlot = false, shieldAngle = false, mainAngle = false, auxAngle = false,
         specialAngle = false, docking = false, breach = false, center = false, fire = false;
    bool dockPoints[20] = {}, dockDoor[20] = {};
    // Points into in.markers, which does not change during the call. Boosters are judged last
    // because their rules apply only once the mesh is known to be a ship.
    std::vector<const CheckMarker*> boosters;
    for (const CheckMarker& m : in.markers) {
        const std::string tag = m.Tag();
        const int n = LeadingNumber(m.value);
        // Says nothing about the mesh type; CheckInputFromFile has already turned these markers
        // into the lamps flag.
        if (EqualNoCase(m.keyword, "blink")) continue;
        if (EqualNoCase(m.keyword, "boosters")) {
            r.ship = true;
            boosters.push_back(&m);
        } else if (EqualNoCase(m.keyword, "slot")) {
            r.ship = true;
            int kind;
            if (n >= 1 && n <= 8) {
                kind = kCannonNormal;
                weaponSlot = true;
            } else if (n == 9) {
                kind = kCannonSiege;
            } else if (n >= 10 && n <= 13) {
                kind = kCannonFlak;
                flakSlot = true;
            } else {
                log("%s: slot number must fall into 1 - 13", tag.c_str());
                continue;
            }
            // The slot already counts as defined, but without its cannon loaded there is nothing
            // to place, and the checks of its places are passed over too.
            if (!in.cannonLoaded[size_t(kind)]) continue;
            // Three points make one cannon place, and leftovers are ignored: 7 points give 2
            // places.
            const size_t places = m.points.size() / 3;
            if (!r.boat) {
                if (n != 9 && places <= 1) log("%s: slot must have at least 2 cannon places", tag.c_str());
                Vector3 normals[2];
                for (size_t i = 0; i < places; ++i) {
                    const Vector3 &p0 = m.points[3 * i], &p1 = m.points[3 * i + 1], &p2 = m.points[3 * i + 2];
                    // Perpendicular to the line from p0 to p2, so it serves both as the up vector
                    // of the placement and as the side the cannon faces.
                    const Vector3 normal = VectorCross(VectorSub(p2, p0), VectorSub(p1, p0));
                    if (i < 2) normals[i] = normal;
                    r.cannons.push_back({kind, CannonPlacement(p0, p2, normal), m.params[4]});
                }
                // Opposite sides mean normals with a dot product of -0.8 or less, about 143
                // degrees apart or more. Slots with any other number of places are not compared.
                if (places == 2 &&
                    VectorDot(NormalizedVector(normals[0]), NormalizedVector(normals[1])) > -0.8f)
                    log("%s: cannon pair must be placed on opposite sides", tag.c_str());
            } else if (places > 1) {
                log("%s: slot can have only one cannon place", tag.c_str());
            }
        } else if (EqualNoCase(m.keyword, "angle")) {
            r.ship = true;
            if (r.boat) log("%s: parameter invalid on boats", tag.c_str());
            // Numbers 20 to 26 are accepted without setting a flag, since none of them is required
            // later; 19 or a missing number is reported.
            if (n == 14)
                shieldAngle = true;
            else if (n == 15)
                mainAngle = true;
            else if (n == 16)
                auxAngle = true;
            else if (n == 17 || n == 18)
                specialAngle = true;
            else if (!(n >= 20 && n <= 26))
                log("%s: angle number must be 14 - 18 or 20 - 26", tag.c_str());
        } else if (EqualNoCase(m.keyword, "dock")) {
            r.ship = true;
            if (r.boat) log("%s: parameter invalid on boats", tag.c_str());
            docking = true;
            // The range check also guards the array, since a value without a number arrives as -1.
            if (n >= 0 && n < 20)
                dockPoints[n] = true;
            else
                log("%s: dock number must fall into 0 - 19", tag.c_str());
        } else if (EqualNoCase(m.keyword, "breach")) {
            r.ship = true;
            if (r.boat) log("%s: parameter invalid on boats", tag.c_str());
            breach = true;
        } else if (EqualNoCase(m.keyword, "center")) {
            r.cannon = true;
            center = true;
        } else if (EqualNoCase(m.keyword, "fire")) {
            r.cannon = true;
            fire = true;
        } else {
            log("%s: invalid keyword", tag.c_str());
        }
    }
    // With markers of both types neither set of rules fits, so the placements are dropped and no
    // further checks run.
    if (r.ship && r.cannon) {
        log("mixed ship and cannon parameters");
        r.cannons.clear();
        return r;
    }
    if (!r.ship && !r.cannon) {
        log("unrecognized mesh type: no parameters defined");
        return r;
    }
    // Cannons leave here, so the rest may assume a ship or a boat and engineEffect is not set for
    // them.
    if (r.cannon) {
        if (in.items != 2) log("cannon must have 2 parts");
        if (!center) log("center point not defined");
        if (!fire) log("fire point not defined");
        return r;
    }
    if (!weaponSlot) log("no weapon slots defined");
    if (!r.boat) {
        if (!flakSlot) log("no flak slots defined");
        if (!shieldAngle) log("no shield angle defined");
        if (!mainAngle) log("no main engine angles defined");
        if (!auxAngle) log("no aux engine angles defined");
        if (!specialAngle) log("no special engine angles defined");
        if (!docking) log("no docking points defined");
        if (!breach) log("no breaching points defined");
        for (const std::string& s : in.sequences)
            if (StartsNoCase(s, "dock")) {
                // The number must follow the word directly: "dock3" gives 3, while "dock 3" gives
                // -1 and is ignored.
                const int d = LeadingNumber(s.substr(4));
                if (d >= 0 && d < 20) dockDoor[d] = true;
            }
        // Checked both ways, so each dock needs its door and each door its dock.
        for (unsigned d = 0; d < 20; ++d) {
            if (dockPoints[d] && !dockDoor[d]) log("dock %u has no door", d);
            if (dockDoor[d] && !dockPoints[d]) log("dock %u door has no dock points defined", d);
        }
    }
    int aux = 0, emitMain = 0, emitAux = 0, right = 0, left = 0, top = 0, bottom = 0, brake = 0, main = 0;
    for (const CheckMarker* m : boosters)
        for (size_t i = 0; i + 1 < m->points.size(); i += 2) {
            const Vector3 dir = NormalizedVector(VectorSub(m->points[i], m->points[i + 1]));
            const bool isMain = dir.z > 0.9f;
            // An aux booster is a main one with a small params[4], so it adds to both counts; only
            // the emitting ones are kept apart.
            const bool isAux = isMain && m->params[4] < 1.0f;
            const bool emitter = m->params[10] != 0;
            if (emitter && !isMain) log("non-main booster defined as emitter");
            aux += isAux;
            emitMain += emitter && isMain && !isAux;
            emitAux += emitter && isAux;
            // The sides are tested separately, so a diagonal booster such as (-0.7, -0.7, 0)
            // counts for both right and top.
            right += dir.x < -0.5f;
            left += dir.x > 0.5f;
            top += dir.y < -0.5f;
            bottom += dir.y > 0.5f;
            brake += dir.z < -0.5f;
            main += isMain;
        }
    if (!emitMain) log("no emitting main boosters defined");
    if (!r.boat) {
        if (!aux) log("no aux boosters defined");
        if (!emitAux) log("no emitting aux boosters defined");
    }
    if (right < 2) log("number of right side boosters less than 2");
    if (left < 2) log("number of left side boosters less than 2");
    if (top < 2) log("number of top side boosters less than 2");
    if (bottom < 2) log("number of bottom side boosters less than 2");
    if (!brake) log("no brake boosters defined");
    if (!main) log("no main boosters defined");
    if (!r.boat) {
        if (!in.lamps) log("no lamps defined");
        if (!in.inscription) log("no inscription added");
    }
    // Set even when messages were logged, so a faulty ship still gets its effect number.
    r.engineEffect = r.boat ? 210 : 200;
    return r;
}

CheckInput CheckInputFromFile(const MshFileData& file) {
    CheckInput in;
    for (const MshPart& p : file.Parts) {
        for (const MshMarker& fm : p.Markers) {
            CheckMarker m;
            // Splits the name after its leading letters and skips the spaces: "slot 12" becomes
            // keyword "slot" and value "12".
            size_t k = 0;
            while (fm.Name[k] && std::isalpha(static_cast<unsigned char>(fm.Name[k]))) ++k;
            m.keyword.assign(fm.Name, k);
            const char* rest = fm.Name + k;
            while (*rest == ' ') ++rest;
            m.value = rest;
            std::memcpy(m.params, fm.Params, sizeof m.params);
            m.points = fm.Points;
            // A blink marker without points places no lamp and therefore does not count.
            if (EqualNoCase(m.keyword, "blink") && !m.points.empty()) in.lamps = true;
            in.markers.push_back(std::move(m));
        }
        for (const MshLevel& l : p.Levels)
            for (const MshBatch& b : l.Batches)
                if (EqualNoCase(b.Texture, "__inscription__")) in.inscription = true;
    }
    for (const DMeshAnimation& a : file.Animations) in.sequences.push_back(a.Name);
    // Bounds over every vertex in its part's space (the nodes place parts
    // of ships at their origin).
    bool any = false;
    for (int32_t v = 0; v < file.VertexCount; ++v) {
        float p[3];
        // Vertices are 56 bytes apart with the position first; memcpy avoids reading floats
        // through a byte pointer.
        std::memcpy(p, file.Vertices.data() + size_t(v) * 56, sizeof p);
        // The first vertex seeds the maximum, otherwise a mesh lying wholly at negative
        // coordinates would keep the starting value.
        if (!any) in.boxMax = MakeVector(p[0], p[1], p[2]);
        in.boxMax = MakeVector(std::fmax(in.boxMax.x, p[0]), std::fmax(in.boxMax.y, p[1]), std::fmax(in.boxMax.z, p[2]));
        any = true;
    }
    for (const MshNode& n : file.Nodes) in.items += n.PartId != 0 ? 1 : 0;
    for (const PartErrors& e : BuildErrorDisplay(file)) {
        in.untextured = in.untextured || e.display.untextured;
        in.identicalUV = in.identicalUV || e.display.identicalUV;
        in.sharedEdge = in.sharedEdge || e.display.sharedEdge;
    }
    return in;
}

std::vector<PartErrors> BuildErrorDisplay(const MshFileData& file) {
    std::vector<PartErrors> out;
    auto vertex = [&](int32_t i, float* pos, float* uv) {
        // An index outside the vertex table yields zeros instead of a read beyond the data.
        if (i < 0 || i >= file.VertexCount) {
            pos[0] = pos[1] = pos[2] = uv[0] = uv[1] = 0;
            return;
        }
        const uint8_t* v = file.Vertices.data() + size_t(i) * 56;
        std::memcpy(pos, v, 12);
        std::memcpy(uv, v + 24, 8);
    };
    for (const MshPart& p : file.Parts) {
        PartErrors pe;
        pe.partId = p.Id;
        ErrorDisplay& d = pe.display;
        if (!p.Levels.empty()) {
            // The levels run from coarse to fine, so only the last one is examined.
            const MshLevel& finest = p.Levels.back();
            for (const MshBatch& b : finest.Batches) {
                if (b.PrimitiveKind != 2) continue;  // triangle lists only
                const bool textured = b.Texture[0] != 0;
                for (int32_t t = 0; t < b.PrimitiveCount; ++t) {
                    int32_t idx[3];
                    bool inside = true;
                    for (int k = 0; k < 3; ++k) {
                        const size_t at = size_t(b.StartIndex) + size_t(t) * 3 + size_t(k);
                        inside = inside && at < file.Indices.size();
                        idx[k] = inside ? int32_t(file.Indices[at]) : -1;  // indices name vertices directly
                    }
                    // Later triangles of the batch lie still further on in the index list, so the
                    // whole batch is given up.
                    if (!inside) break;
                    float pos[3][3], uv[3][2];
                    for (int k = 0; k < 3; ++k) vertex(idx[k], pos[k], uv[k]);
                    uint32_t colour = 0;
                    if (!textured) {
                        d.untextured = true;
                        colour = kErrorYellow;
                    } else {
                        auto same = [&](int a, int c) {
                            return std::fabs(uv[a][0] - uv[c][0]) < 1e-4f && std::fabs(uv[a][1] - uv[c][1]) < 1e-4f;
                        };
                        // Two corners at the same texture point squeeze the image to a line, so
                        // one matching pair is enough.
                        if (same(0, 1) || same(1, 2) || same(0, 2)) {
                            d.identicalUV = true;
                            colour = kErrorRed;
                        }
                    }
                    // Colour 0 stands for no fault, so an error colour must never be 0.
                    if (colour)
                        for (int k = 0; k < 3; ++k)
                            d.triangles.push_back({MakeVector(pos[k][0], pos[k][1], pos[k][2]), colour});
                }
            }
        }
        // Edges by the part's topology; one counter per edge of the record.
        std::vector<uint32_t> uses(p.ShadowEdges.size() / 2, 0);
        for (const DMeshShadowTriangle& t : p.ShadowTriangles)
            for (uint16_t e : t.Edges)
                if (e < uses.size()) ++uses[e];
        for (size_t e = 0; e < uses.size(); ++e) {
            // Two triangles meet at an edge of a closed surface; from the third on it is a fault.
            if (uses[e] <= 2) continue;
            d.sharedEdge = true;
            for (int k = 0; k < 2; ++k) {
                const uint16_t v = p.ShadowEdges[2 * e + size_t(k)];
                // A bad vertex number still adds a point, which keeps the edge list in pairs for
                // line drawing.
                const Vector3 pos = v < p.ShadowVertices.size() ? p.ShadowVertices[v] : Vector3();
                d.edges.push_back({pos, kErrorYellow});
            }
        }
        if (!d.Empty() || d.untextured || d.identicalUV || d.sharedEdge) out.push_back(std::move(pe));
    }
    return out;
}

// The phase falls by 2 per second, so one flash lasts half a second. From 0.1 with dt 0.1 it drops
// to -0.1 and wraps to 0.9; the loop also covers long frames that pass several flashes. The result
// is always above 0.
float AdvanceFlashPhase(float phase, float dt) {
    phase -= 2.0f * dt;
    while (phase <= 0.0f) phase += 1.0f;
    return phase;
}
