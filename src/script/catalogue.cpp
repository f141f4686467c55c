// The catalogue of built-ins and the registration of the whole registry.
#include "script/catalogue.h"

#include <deque>

#include "basic/core/error.h"
#include "script/listfuncs.h"
#include "script/scriptregistry.h"
#include "script/valuefuncs.h"
#include "script/values.h"

namespace {

// Names and signatures in registration order, one table per family.
const char* const kCore[] = {
    "msgbox:S",       "EnableLog:N",   "debugOn:",       "debugOff:",     "traceOn:",
    "traceOff:",      "paramCheckOn:", "paramCheckOff:", "assert:A",      "set:SA",
    "tEvent:VA",      "mEvent:VA",     "EventEx:VA",     "localEvent:VA", "localEvent:V",
    "pEvent:VA",      "rootEvent:VA",  "return:N",       "getMachine:S",  "ChangeState:VA",
    "LeaveState:",    "isinstate:V",   "ChangeTick:N",   "choose:pairs",  "choosefirst:pairs",
    "if:AAA",         "if:AA",         "while:AA",       "not:N",         "max:NN",
    "min:NN",         "ceil:N",        "floor:N",        "round:N",       "sin:N",
    "cos:N",          "exp:N",         "log:N",          "sqrt:N",        "pow:NN",
    "rad2deg:N",      "deg2rad:N",     "rnd:",           "rnd:NN",        "enable:S",
    "disable:S",      "getval:NS",     "setval:NSA",     "Timer:VNA",     "clearTimer:A",
    "StartTimer:VNA", "delay:ANAA",    "when:ANAA",
};

// Some names occur twice with different parameter counts: position and velocity take six numbers
// or four. BindBuiltin tells such rows apart by that count, so two rows with the same name and the
// same count could not be bound separately.
const char* const kBriefingMovie[] = {
    "bbPlay:SN",         "bbPlayMusic:N",    "bbFinish:",       "bbAddView:",
    "bbSaturation:NNN",  "bbTextColor:NNNN", "bbTextSize:NN",   "bbTextAlign:N",
    "bbTextFade:NN",     "bbTextOut:NNS",    "bbTextClear:",    "bbClearView:",
    "setCurrent:",       "addLayer:N",       "layActive:N",     "setLight:NNNNNNNNNN",
    "lightOff:N",        "cameraFOV:N",      "cameraFOVVel:N",  "cameraPos:NNNNNNN",
    "cameraVel:NNNNNNN", "cover:NNNN",       "blueLimit:N",     "blueLimitChg:N",
    "addMesh:S",         "addSprite:SNNNN",  "addWormhole:NNN", "addBeam:NNNNNNNNNNN",
    "bbPlayEfx:NNNNN",   "active:N",         "position:NNNNNN", "velocity:NNNNNN",
    "engine:N",          "engineChg:N",      "playAnim:SN",     "combust:NNNN",
    "position:NNNN",     "velocity:NNNN",    "accel:NN",        "size:N",
    "sizeChg:N",
};

// These rows must match the rows of ListBuiltinRows one by one in order, name and signature,
// because RegisterCatalogue pairs the two tables by position. Adding or moving a row here needs
// the same change there.
const char* const kLists[] = {
    "isValid:N",         "FindR:NNN",     "FindNR:NNN",       "select:NN",
    "uSelect:NNN",       "uSelectNR:NNN", "selectShips:NN",   "selectBoats:NN",
    "selectDevices:NNN", "deselect:NN",   "deleteselect:N",   "clearselect:N",
    "empty:N",           "getfreesel:",   "dim:NN",           "execlist:NW",
    "removeitem:NN",     "removefirst:N", "additem:NN",       "inselection:NN",
    "indexof:NN",        "pick:N",        "selweightmul:NNA", "pickfirst:N",
    "pickn:NN",          "pickmax:NA",    "getn:NN",          "setn:NNN",
    "sublist:NN",        "addlist:NN",    "copy:NN",          "copyif:NNA",
    "maxlist:NNA",       "dump:N",        "numof:N",          "Allnumof:N",
    "selectex:AA",       "GetDevices:NN",
};

// Nothing after the colon means no parameters: mpGameOver has a count of 0, while mpSpawnPoint
// takes nine numbers.
const char* const kMultiplayer[] = {
    "mpGameOver:",         "mpHoldPrepare:N",    "mpGetWinningCondition:", "mpGetWinningConditionParam:",
    "mpIsIndividual:",     "mpGetTeamRace:N",    "mpSpawnPoint:NNNNNNNNN", "mpEnableJumpIn:NN",
    "mpEnableJumpOut:NN",  "mpGetTeamKills:N",   "mpGetTeamGain:N",        "mpSetTeamGain:NN",
    "mpSetWinnerTeam:N",   "mpGetPlayerCount:",  "mpGetPlayer:N",          "mpIsPlayerValid:N",
    "mpSetDead:N",         "mpGetPlayerKills:N", "mpGetPlayerGain:N",      "mpSetPlayerGain:NN",
    "mpSetWinnerPlayer:N",
};

// The letters stand in parameter order, so uGui_EnableCommand takes a text first and a number
// second.
const char* const kSettings[] = {
    "uLanguage:", "uSpeechLanguage:", "uDifficultyLevel:", "uSetDifficultyLevel:N", "uQuitMission:N",
    "uGetNPC:N",  "uSetSkill:NN",     "uGetSkill:N",       "uGui_EnableCommand:SN",
};

// uCamera_GoTo is listed with two numbers and again with a name as third parameter. Each row
// becomes a descriptor of its own and needs its own body.
const char* const kStory[] = {
    "uStartMission:NN",
    "uSetStoryDate:S",
    "uSetNextMission:NN",
    "uEnterMission:N",
    "uEnterMissionQuick:N",
    "uEnableDiaryEntry:SN",
    "uShowFleetScreen:NN",
    "uFleetScreenReadOnly:N",
    "uPlayBriefing:SN",
    "uStopBriefing:",
    "uPlayBink:SN",
    "uStopBink:",
    "uDialog:SN",
    "uGetUniverse:",
    "uGetStoryDepot:",
    "uGetPlayersFleet:",
    "uGet:S",
    "uGetC:S",
    "uShowSystem:N",
    "uSetPlanetMesh:S",
    "uPlanetSurfBattle:N",
    "uSetParent:S",
    "uSetDetectionLevel:N",
    "uSetDetected:N",
    "uSetIdentified:N",
    "uSetAnalisisLevel:N",
    "uCopyReproducableDevTypes:N",
    "uSetResourcePoints:N",
    "uRepairPlayersFleet:NN",
    "uSetResurrectShipType:N",
    "uResurrect:",
    "uRepair:",
    "uClearResourceStock:",
    "uAddDevicesToStock:NN",
    "uInstallDevice:N",
    "uRemoveDevice:N",
    "uSetRequired:N",
    "uInSet:N",
    "uEnableDevType:NN",
    "uStepRank:",
    "uAddMedal:N",
    "uHasMedal:N",
    "uCamera_GoTo:NN",
    "uCamera_GoTo:NNV",
    "uCamera_Enter:N",
    "uCamera_PutInto:N",
    "uCamera_LookAt:NNNN",
    "uCamera_ToIdeal:N",
};

// Of this family just call and ucall get their bodies in RegisterCatalogue; the other rows start
// without one and wait for BindBuiltin. Rows ending in "..." such as debug take a parameter list
// that is not checked by letter and are bound with the count -1. The six dialog rows differ in
// count, from 3 to 8, which is what keeps them apart.
const char* const kTactical[] = {
    "swVelocity:N",
    "swHPmax:N",
    "swHPrecent:N",
    "swAmmo:N",
    "swIdealStayDur:N",
    "swEffStayDur:N",
    "swTravelTime:NN",
    "swTravelLoss:NN",
    "swReturnLoss:NN",
    "swStayingLoss:NN",
    "swMaxStayDur:NN",
    "swGain:NNN",
    "swMGain:NNN",
    "swLoss:NNN",
    "swAttackable:NN",
    "isname:NS",
    "gethidden:S",
    "getSceneObj:S",
    "get:S",
    "appear:N",
    "appearFleet:NN",
    "disappear:N",
    "setPlayersRace:N",
    "fadeScreen:NNA",
    "guiSelect:N",
    "guiEnable:NN",
    "enableQuit:N",
    "showMissionStatus:N",
    "startCountdown:NA",
    "stopCountdown:",
    "terminateApp:",
    "soundEnable:N",
    "playMusic:N",
    "setXPCategories:NNNNNN",
    "setMotionFactor:N",
    "setFogDensity:N",
    "setFogColor:NNN",
    "setOwnRace:N",
    "scanEnable:N",
    "setSceneRadius:N",
    "addMechaLegion:N",
    "revertQuarn:",
    "getStation:",
    "setArea:NNN",
    "setAreaAbs:NNNNN",
    "clearArea:N",
    "area:N",
    "inArea:NN",
    "setWinner:N",
    "quitMission:",
    "gameover:",
    "SetObjectivePrimary:NN",
    "MissionObjective:N",
    "MissionObjective:NN",
    "enableGUIEvents:N",
    "setTemporary:NN",
    "distance:NN",
    "range:NN",
    "setTechCat:NNN",
    "assignSecret:NN",
    "resetTheoryPoints:N",
    "resetSecretPoints:N",
    "genAsteroidField:NNNNNNNNNNN",
    "selectShip:N",
    "selectSquadron:N",
    "setListOrder:NNN",
    "setListPriority:NN",
    "blinkShip:N",
    "createShip:NNS",
    "deleteShip:N",
    "renameShip:NS",
    "makeMainShip:NS",
    "splitShip:NNNN",
    "uniteShips:NN",
    "animateShip:NN",
    "setUndamageable:NN",
    "enableEvacBoats:NN",
    "enableFortPass:NN",
    "hideShip:N",
    "unhideShip:NN",
    "freezeReconState:NN",
    "freezeReconState:NNN",
    "detectEnable:NNN",
    "setDetected:NNN",
    "setDetectedFaded:NNN",
    "getDetected:NN",
    "identEnable:NNN",
    "setMisidentified:NN",
    "setIdentified:NNN",
    "getIdentified:NN",
    "scanEnable:NNN",
    "setScanned:NNN",
    "getScanned:NN",
    "firstnotscanned:NN",
    "makeFullyKnown:N",
    "makeFullyKnown:NN",
    "getNavigPoint:NN",
    "addDockPoint:NNNNNNN",
    "addBreachPoint:NNNNNNN",
    "numDockPoints:N",
    "numBreachPoints:NNN",
    "getDockPoint:NNN",
    "dockOut:NN",
    "setLampSignal:NS",
    "clearLampSignal:N",
    "putShip:NNNNNNN",
    "putShipRel:NNNNNN",
    "closeShip:NNN",
    "closeAbs:NNNN",
    "closeOff:N",
    "setGlobalSpeedFactor:N",
    "setSpeedFactor:NN",
    "setAbsSpeed:NN",
    "enableMechaEmit:NN",
    "buildUfoFrom:NNNNN",
    "setFlakTargets:NN",
    "setLongRangeDir:NNNN",
    "clearLongRangeDir:N",
    "longRangeArrive:N",
    "setMicroJumpArea:NNNNNN",
    "startFormation:NNN",
    "startJump:NNNN",
    "startJumpEx:NNNNN",
    "endFormation:N",
    "putFormationWings:N",
    "setFleetEntry:NNNNNNN",
    "playerFleetEntry:N",
    "jumpInShips:NN",
    "arrangeShips:NNN",
    "shipGoRound:NN",
    "enableDodge:NN",
    "forceOrient:NNNN",
    "forceOrient:NNN",
    "clearOrient:N",
    "isShot:NN",
    "everShot:NN",
    "numShooters:N",
    "sendTransport:NNN",
    "evacuate:NN",
    "startTraffic:NN",
    "endTraffic:N",
    "terminate:N",
    "explode:N",
    "addNavigPoint:SNNNNNN",
    "addNavigPoint:SNNNNNNN",
    "playShipAnim:NSN",
    "transmission:NNN",
    "enableAI:N",
    "setRelation:NNN",
    "getRelation:NN",
    "getUnitRelation:NN",
    "setRelationAll:NN",
    "enableAutoEnemy:NN",
    "enableUnit:NN",
    "setTerritory:NNNNN",
    "setTerrArea:NNN",
    "tAutoEnergyMode:NN",
    "tEnergyMode:NN",
    "tSetTerritory:NNNNNN",
    "tSetTerritory:NNN",
    "tClearTerritory:",
    "tForbid:NS",
    "tSetForbid:N",
    "tClearForbid:N",
    "tPlayerControl:N",
    "tMoveToIntensity:N",
    "tMoveTo:NNNN",
    "tMoveTo:NNN",
    "tClearMove:",
    "tAwayFromIntensity:N",
    "tAwayFrom:NN",
    "tClearAway:N",
    "tClearAwayAll:",
    "tFireTo:NN",
    "tClearFire:",
    "forbidFirePurp:NNNN",
    "tGuard:NNN",
    "tClearGuard:",
    "tSetFormation:NN",
    "tClearFormation:",
    "tClearCommand:",
    "tFollow:NNN",
    "tClearFollow:",
    "tEngineMode:N",
    "tRequestDetectionEvent:",
    "tRequestOverforceEvent:N",
    "tRequestShipInRangeEvent:NN",
    "tRequestNoShipsInRangeEvent:NN",
    "tRequestCriticalDamageEvent:NN",
    "tRequestFirstHitEvent:",
    "tGetVelocity:",
    "tGetMaxVelocity:",
    "tDamage:NNN",
    "tDamageRecalc:",
    "tDangerBase:NNN",
    "tDanger:NN",
    "tSetWarning:N",
    "tClearWarning:N",
    "tDeleteWarning:N",
    "debug:...",
    "write:...",
    "break:",
    "installDevice:NN",
    "deleteDevice:N",
    "hasDevType:NN",
    "inSet:NN",
    "transferDevice:NN",
    "transferSquadron:NN",
    "enableActivateEvents:NN",
    "activateDevice:NN",
    "enableDevice:NN",
    "activateDevType:NNN",
    "activateDevCat:NNN",
    "activateShieldComp:NNN",
    "getDefense:NNN",
    "deactivateEngine:N",
    "purpose:NN",
    "weaponDamage:NNNN",
    "loadWeapon:NN",
    "targetWeapon:NN",
    "focusDevice:NNN",
    "Devicefocused:NN",
    "weaponMode:NNN",
    "setPrecision:NN",
    "requestFiredEvent:NN",
    "setDevScanned:NNN",
    "getDevScanned:NN",
    "selectGate:N",
    "openGate:N",
    "closeGate:NN",
    "moveNPC:NN",
    "sendNPC:NN",
    "precacheNPC:N",
    "playEfx:NNNNN",
    "areaExplosion:NNNNNNNNNNN",
    "tripleHead:",
    "camTripleMode:N",
    "camGoRound:N",
    "camLinear:",
    "camLookAt:NN",
    "camShift:NNNN",
    "camRoll:NN",
    "camTurnTo:NN",
    "camMoveTo:NNNNNNNN",
    "camMoveToShip:NNNNNN",
    "camMoveAndTurn:NNNNN",
    "camOrient:NNNNN",
    "camOrientRoll:NNNNNN",
    "camOrientAbs:NNNNNN",
    "camTargetView:N",
    "camLocate:NNNNNNNNNNNN",
    "camWeaponView:N",
    "camViewedWeapon:",
    "camBoatView:N",
    "camViewedBoat:",
    "dialog:SNN",
    "dialog:SNNN",
    "dialog:NSNAN",
    "dialog:NSNANNN",
    "dialog:NSNANN",
    "dialog:NSNANNNN",
    "hidedialog:S",
    "deletePendingDialogs:N",
    "name:",
    "race:",
    "utype:",
    "npc:",
    "colony:",
    "celestial:",
    "system:",
    "Quarn:",
    "isat:N",
    "changeshipclass:NN",
    "SetRaceTactics:NSA",
    "ClearRaceTactics:N",
    "SendCommand:NSNA",
    "actcommand:S",
    "ucall:SA",
    "call:SA",
    "canPenetrate:NN",
    "tutorial:SSNSNN",
    "notutorial:",
    "title:NNN",
    "title:NNNS",
    "title:SS",
    "titlenotime:NNNS",
    "notitle:",
};

// As with the lists, the order is binding: row n here must have the name and signature of row n of
// ValueBuiltinRows. The three col rows show that forms of one name are kept as separate rows, here
// with 3, 4 and 1 parameters.
const char* const kValues[] = {
    "slen:S",      "scat:SS",   "ssub:SNN",   "snum:NN",     "snumpad:NN",    "scmp:SS",  "sicmp:SS",
    "getText:S",   "vec:NNN",   "vnull:",     "vrandomdir:", "vrandomorth:N", "vlen:N",   "vsqlen:N",
    "vnorm:N",     "vneg:N",    "vadd:NN",    "vsub:NN",     "vmul:NN",       "vdot:NN",  "vcross:NN",
    "vlerp:NNN",   "vequ:NN",   "vxform:NN",  "rot:NNN",     "rnull:",        "v2rot:N",  "r2vec:N",
    "requ:NN",     "xfident:",  "xftran:NNN", "xfrotx:N",    "xfroty:N",      "xfrotz:N", "xfrot:NNN",
    "xfscale:NNN", "xftrp:N",   "xfinv:N",    "xfmul:...",   "col:NNN",       "col:NNNN", "col:N",
    "cheat:N",     "cplanck:N", "cinv:N",     "cadd:NN",     "cadda:NN",      "cmul:NN",  "clerp:NNN",
    "cbrig:N",     "cequ:NN",
};

// Lets BuiltinCatalogue walk tables of different length in one loop; rows points at the static
// tables above and owns nothing.
struct FamilyTable {
    BuiltinFamily family;
    const char* const* rows;
    int count;
};
// The count comes from sizeof, so t must be the array itself; a pointer would give a wrong count.
#define FAMILY(f, t) \
    { BuiltinFamily::f, t, static_cast<int>(sizeof(t) / sizeof(t[0])) }
// The order here is the order of the catalogue and so of registration. Core must stay first,
// because RegisterCatalogue skips the first kCoreBuiltinCount entries as already registered by the
// core module.
const FamilyTable kFamilies[] = {
    FAMILY(Core, kCore),         FAMILY(BriefingMovie, kBriefingMovie),
    FAMILY(Lists, kLists),       FAMILY(Multiplayer, kMultiplayer),
    FAMILY(Settings, kSettings), FAMILY(Story, kStory),
    FAMILY(Tactical, kTactical), FAMILY(Values, kValues),
};
#undef FAMILY
// The core module registers its own descriptors, so this table must have as many rows as that
// module's constant says. A missing or extra row in any table stops the build here rather than
// shifting entries at run time.
static_assert(sizeof(kCore) / sizeof(kCore[0]) == kCoreBuiltinCount);
static_assert(sizeof(kBriefingMovie) / sizeof(kBriefingMovie[0]) == 41);
static_assert(sizeof(kLists) / sizeof(kLists[0]) == 38);
static_assert(sizeof(kMultiplayer) / sizeof(kMultiplayer[0]) == 21);
static_assert(sizeof(kSettings) / sizeof(kSettings[0]) == 9);
static_assert(sizeof(kStory) / sizeof(kStory[0]) == 48);
static_assert(sizeof(kTactical) / sizeof(kTactical[0]) == 287);
static_assert(sizeof(kValues) / sizeof(kValues[0]) == 51);
// The families outside core add up to 495. When a table grows, its own assertion, this sum and
// kCatalogueCount change together.
static_assert(41 + 38 + 21 + 9 + 48 + 287 + 51 + kCoreBuiltinCount == kCatalogueCount);

// A catalogue descriptor: name and signature from the catalogue, the body
// from its family's module (or bound later by the built-in library).
class cCatalogueFunction : public cFunction {
public:
    // The signature text is parsed once, here, and not at each call. A null body is allowed and
    // means that the function is not bound yet.
    cCatalogueFunction(const CatalogueEntry& e, BuiltinBody body)
        : entry_(e), sig_(ParseCatalogueSignature(e.signature)), body_(body) {}
    float Execute(ExpElement* E, Vars* pool) override {
        // An unbound body: the script tests' fallback, as zerith's main
        // binds the library (RegisterBuiltins, RegisterSceneBuiltins).
        if (body_) return body_(E, pool);
        // Without a body the call is logged even while parameters are being checked silently; the
        // script error is held back in that case. The -1 stands where ParamFail passes a parameter
        // index, as no single parameter is at fault. The result 0 equals kScriptFalse, so a
        // condition built on the call fails.
        std::string message = entry_.name + ": not built yet";
        LogPrint("Built-in %s called: not built yet", entry_.name.c_str());
        if (!ParamCheckSilent()) ScriptError(E, pool, -1, message.c_str());
        return 0;
    }
    const cSignature* Signature() override { return &sig_; }
    const char* Name() override { return entry_.name.c_str(); }

    // A reference into the vector of BuiltinCatalogue, which is static and constant, so it stays
    // valid for as long as the descriptors are used.
    const CatalogueEntry& entry_;
    cSignature sig_;
    // Replaced by BindBuiltin after registration; the descriptor itself stays the same, so the
    // pointer in the registry needs no change.
    BuiltinBody body_;
};

// Holds the descriptors of the entries outside core. It is a deque because RegisterCatalogue hands
// out the address of each new element: emplace_back on a deque leaves existing elements in place,
// whereas a growing vector would move them and leave the registry with dangling pointers.
std::deque<cCatalogueFunction>& Descriptors() {
    static std::deque<cCatalogueFunction> d;
    return d;
}

// call and ucall share one implementation and differ in the table they search, Subroutines or
// UserSubroutines.
float B_call(ExpElement* E, Vars* pool) { return CallSubroutine(Subroutines, E, pool); }
float B_ucall(ExpElement* E, Vars* pool) { return CallSubroutine(UserSubroutines, E, pool); }

// Families whose bodies come from their own modules during registration. BindBuiltin passes over
// them, so a library cannot replace a core, list or value function by name.
bool OwnFamily(BuiltinFamily f) {
    return f == BuiltinFamily::Core || f == BuiltinFamily::Lists || f == BuiltinFamily::Values;
}

}  // namespace

// The enum value is the index, so the names must stand in the order of the enumerators, and the
// argument must be a real family.
const char* BuiltinFamilyName(BuiltinFamily family) {
    static const char* const names[kBuiltinFamilyCount] = {
        "core", "briefing movie", "lists", "multiplayer", "settings", "story", "tactical", "values"};
    return names[static_cast<int>(family)];
}

// Built at the first call and unchanged afterwards, which is why descriptors may keep references
// to its entries.
const std::vector<CatalogueEntry>& BuiltinCatalogue() {
    static const std::vector<CatalogueEntry> catalogue = [] {
        std::vector<CatalogueEntry> out;
        for (const FamilyTable& f : kFamilies)
            for (int i = 0; i < f.count; ++i) {
                std::string row = f.rows[i];
                // Splits at the first colon: "uGetC:S" becomes the name uGetC and the signature S,
                // and "break:" gets an empty signature. The colon is required even without
                // parameters; if it were left out, the whole row would become both name and
                // signature.
                size_t colon = row.find(':');
                out.push_back({row.substr(0, colon), row.substr(colon + 1), f.family});
            }
        return out;
    }();
    return catalogue;
}

// Turns signature letters into a count and one mask per parameter. For example "NSNA" gives the
// count 4 with the masks number, text, number and any, and an empty text gives the count 0.
cSignature ParseCatalogueSignature(const std::string& text) {
    cSignature sig;
    // Negative counts mark the two forms without a fixed length: -1 for a free list and -2 for
    // pairs. Both are tested before the letter loop, where their characters would end in the
    // failing default case, and both leave the masks as they were initialised.
    if (text == "...") {
        sig.count = -1;
        return sig;
    }
    if (text == "pairs") {
        sig.count = -2;
        return sig;
    }
    // The masks sit in a fixed array, so a longer signature would write past its end.
    QASSERT(text.size() <= sizeof(sig.masks) / sizeof(sig.masks[0]));
    sig.count = static_cast<int32_t>(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case 'N':
                sig.masks[i] = kMaskNumber;
                break;
            case 'S':
                sig.masks[i] = kMaskText;
                break;
            case 'A':
                sig.masks[i] = kMaskAny;
                break;
            case 'V':
                sig.masks[i] = kMaskName;
                break;
            case 'W':
                sig.masks[i] = kMaskNoLiteral;
                break;
            // Letters are case sensitive; a mistyped one in a table is caught here when its
            // descriptor is built.
            default:
                QASSERT(false);
        }
    }
    return sig;
}

// Builds the registry in catalogue order: the core module's functions first, then one descriptor
// for each remaining entry. BindBuiltin and the queries about unbound functions work on these
// descriptors, so they have something to find once this has run.
void RegisterCatalogue() {
    InstallScriptValueObjects();
    // Makes a repeated call harmless for the registry: once descriptors exist, nothing is
    // registered twice. The value objects above are still installed at each call.
    if (!Descriptors().empty()) return;
    RegisterCoreBuiltins();
    const std::vector<CatalogueEntry>& cat = BuiltinCatalogue();
    // The core descriptors are the core module's own; they must stand first
    // and alone, in catalogue order.
    QASSERT(BuiltinRegistry().size() == static_cast<size_t>(kCoreBuiltinCount));
    int listCount = 0, valueCount = 0;
    const BuiltinRow* lists = ListBuiltinRows(listCount);
    const BuiltinRow* values = ValueBuiltinRows(valueCount);
    // Separate cursors into the two module tables. Each moves on just when an entry of its family
    // comes up, so both tables are read in step with the catalogue whatever families lie between.
    int li = 0, vi = 0;
    for (size_t i = kCoreBuiltinCount; i < cat.size(); ++i) {
        const CatalogueEntry& e = cat[i];
        BuiltinBody body = nullptr;
        if (e.family == BuiltinFamily::Lists) {
            // Checks the pairing before the body is taken. If the tables drifted apart, a script
            // name would otherwise run the body of its neighbour. The comparison is exact,
            // including upper and lower case.
            QASSERT(li < listCount && e.name == lists[li].name && e.signature == lists[li].signature);
            body = lists[li++].body;
        } else if (e.family == BuiltinFamily::Values) {
            QASSERT(vi < valueCount && e.name == values[vi].name && e.signature == values[vi].signature);
            body = values[vi++].body;
        } else if (e.family == BuiltinFamily::Tactical && e.name == "call") {
            // These two need the subroutine tables rather than a scene, so they are bound here.
            // Any other entry reaches the registration below with a null body.
            body = B_call;
        } else if (e.family == BuiltinFamily::Tactical && e.name == "ucall") {
            body = B_ucall;
        }
        // The descriptor must be in the deque before it is registered, because the registry
        // receives the address of the stored element.
        Descriptors().emplace_back(e, body);
        RegisterBuiltin(&Descriptors().back());
    }
    // Core and catalogue descriptors together must fill the registry exactly.
    QASSERT(BuiltinRegistry().size() == static_cast<size_t>(kCatalogueCount));
}

// Sets the body of a registered function chosen by name and parameter count, and returns false if
// none fits, which is also the answer before RegisterCatalogue has run. The count is the parsed
// one: position with 6 and position with 4 are two targets, and debug is reached with -1. Binding
// again replaces the earlier body.
bool BindBuiltin(const char* name, int32_t count, BuiltinBody body) {
    for (cCatalogueFunction& d : Descriptors())
        if (!OwnFamily(d.entry_.family) && d.sig_.count == count &&
            ScriptStricmp(d.entry_.name.c_str(), name) == 0) {
            d.body_ = body;
            return true;
        }
    return false;
}

// Lists what still lacks a body, one text per descriptor, for example "story: uGetC (S)" or
// "tactical: getStation ()". Core functions do not appear, as they have no descriptor here.
std::vector<std::string> UnboundBuiltins() {
    std::vector<std::string> out;
    for (cCatalogueFunction& d : Descriptors())
        if (!d.body_)
            out.push_back(std::string(BuiltinFamilyName(d.entry_.family)) + ": " + d.entry_.name + " (" +
                          d.entry_.signature + ")");
    return out;
}

// The same test as UnboundBuiltins, counted for one family. For Core the result is 0 whatever the
// state of the core module, since its functions are not among these descriptors.
int UnboundBuiltinCount(BuiltinFamily family) {
    int n = 0;
    for (cCatalogueFunction& d : Descriptors())
        if (!d.body_ && d.entry_.family == family) ++n;
    return n;
}
