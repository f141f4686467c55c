#pragma once
// The campaign universe's entity tree. Every persistent campaign object is a
// UEntity: a named node with an ordered child list, a script-visible object
// (a Vars with an object id), and a keyword reader and writer that each class
// extends. The root is the one UUniverse (universe/uuniverse.h).
//
// Data files name entities by section keywords ("ENTITY", "EFFECT", ...);
// Entity_Load is the factory that turns such a keyword into an object and
// reads its block. Classes of the star systems, locations, ships and
// captains register their factories with RegisterEntityClass when they are
// built; until then their keywords are refused as "Invalid keyword".
// Main thread only; the tree is not locked.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/texts.h"
#include "script/vars.h"
#include "universe/ukeywords.h"

class CVReader;
class CVFile;
class UUniverse;
class UDevice;
struct Selection;
class ExpElement;

// ---------------------------------------------------------------- texts
// The localised text of a key (gTexts), or null.
const char* UniverseFindText(const char* key);
// The localised text of a key, or the key itself.
std::string UniverseText(const char* key);

// ---------------------------------------------------------------- entity
// Type ids (exact class) and kinds (a class and its bases).
enum UEntityType : int {
    kUEntity = 1,
    kUUniverse = 2,
    kURaceEntity = 3,
    kUSystem = 100,
    kUEffect = 103,
    kUObstacle = 104,
    kUPipe = 105,
    kUQuarn = 106,
    kUPlace = 107,
    kUBgImage = 108,
    kULocation = 200,
    kUStation = 201,
    kUSpyProbe = 202,
    kUAsteroidField = 203,
    kUFleet = 204,
    kUQuarnGate = 205,
    kUCelestial = 206,
    kUNavPoint = 207,
    kUArtificial = 250,
    kUMovable = 251,
    kUShip = 302,
    kUDevice = 305,
    kUAsteroidScene = 310,
    kUNPC = 400,
};

struct UChildList {
    class UEntity* first = nullptr;
    class UEntity* last = nullptr;
    int count = 0;
};

class UEntity : public Vars, public HasName {
public:
    UEntity();
    ~UEntity() override;

    // Vars overrides.
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return TypeName(); }
    const char* GetName() override { return DisplayName.empty() ? Name.c_str() : DisplayName.c_str(); }
    const char* GetKeyName() override { return Name.c_str(); }
    int GetTypeId() override { return typeId; }
    UEntity* GetUniverseObject() override { return this; }

    // The entity's own operations.
    virtual bool IsKindOf(int kind) { return kind == kUEntity; }
    virtual bool Init();
    virtual bool Prepare() { return true; }
    virtual void Update() {}
    virtual int CollectWhere(std::vector<UEntity*>& list, ExpElement* condition, Vars* pool);
    virtual int SelectWhere(Selection& selection, ExpElement* condition, Vars* pool);
    virtual bool SetParent(UEntity* parent, int index);
    virtual const char* TypeName() { return "entity"; }
    // False: not a keyword of this class (the caller tries nested sections).
    virtual bool ReadKeyword(CVReader* reader, const char* keyword);
    virtual bool Validate() { return true; }
    virtual bool Write(CVFile* file, const std::string& indent);
    virtual void EntityRemoved(UEntity* removed);

    // Tree operations. Descendants exclude the entity itself unless stated.
    using Test = std::function<bool(UEntity*)>;
    bool PrepareTree();
    void UpdateTree();
    UEntity* FindFirst(const Test& test, bool includeSelf);
    void CollectIf(const Test& test, std::vector<UEntity*>& list, bool includeSelf);
    void CollectChildrenIf(const Test& test, std::vector<UEntity*>& list);
    UEntity* FindByName(const char* name);
    void CollectByType(int type, std::vector<UEntity*>& list);
    void CollectByKind(int kind, std::vector<UEntity*>& list);
    UEntity* FindAncestorByType(int type);
    UEntity* FindAncestorByKind(int kind);
    bool ValidateTree();
    // Deletes every child with its subtree.
    void DeleteChildren();
    // Writes the entity (with its block header when asked) and its children;
    // false when a write fails.
    bool WriteTree(CVFile* file, const std::string& indent, bool withHeader, bool withSiblings);
    // Plain text file of the entity (its keywords, then its children as
    // blocks); false when it cannot be created or written.
    bool SaveEntityFile(const char* path);

    UEntity* parent = nullptr;
    int index = 0;
    UEntity* prev = nullptr;
    UEntity* next = nullptr;
    bool fromSystem = false, fromMission = false, fromStory = false;
    UChildList* children = nullptr;
    int typeId = 0;
    struct TechCatRecord* techCategory = nullptr;
    int techPoints = 0;
    int techPointsScanned = 0;
    class UTheory* secret = nullptr;
    bool removeFlag = false;
    bool modified = false;
    bool fromDynamic = false;
};

// Entities that belong to one of the 65 races.
class URaceEntity : public UEntity {
public:
    bool IsKindOf(int kind) override { return kind == kURaceEntity || UEntity::IsKindOf(kind); }
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    virtual int GetRace();
    virtual void SetRace(int id);
    class URace* race = nullptr;
};

// ---------------------------------------------------------------- files
// Factory of a class by section keyword (compared without regard to case).
using UEntityFactory = UEntity* (*)();
void RegisterEntityClass(const char* keyword, UEntityFactory factory);
UEntity* Entity_Load(CVReader* reader, const char* keyword);
// An entity no parent owns yet, while its block is read and until it is
// placed: an input error thrown out of the reading (through a hook that
// throws instead of ending the program, as the tests' and the fuzz
// targets' do) deletes it unless a parent took it meanwhile. Release hands
// it on.
class UnownedEntity {
public:
    explicit UnownedEntity(UEntity* e) : e_(e) {}
    ~UnownedEntity();
    UnownedEntity(const UnownedEntity&) = delete;
    UnownedEntity& operator=(const UnownedEntity&) = delete;
    UEntity* Release() { return std::exchange(e_, nullptr); }

private:
    UEntity* e_;
};
// Reads an entity's block. Blocks open inside one another at once are
// counted: the deepest tree the game writes (universe, system, body,
// station, fleet, ship, device) is a handful of levels, and a block that
// would open beyond kMaxEntityNesting is the input error "Entities nested
// too deeply" (a damaged or hostile file, which read on would exhaust the
// stack).
inline constexpr int kMaxEntityNesting = 256;
UEntity* ReadEntityBody(UEntity* entity, CVReader* reader);
// The file's extension (without the dot) is its section keyword. Null when
// the file cannot be opened.
UEntity* LoadEntityFile(const char* path);

// Save-mode bits the writer obeys (set by the save-game body).
extern int EntitySaveMode;
// True while the mission editor is open (it keeps "FromMission" unwritten).
extern bool EntityMissionEditorOpen;

// Reads the next token and requires a string that fits `capacity`
// characters; too long is the input error "Text too long" (never cut).
void ReadBoundedString(CVReader* reader, char* out, size_t capacity);
// Reads an integer and requires low..high, else the input error `message`.
int32_t ReadIntIn(CVReader* reader, int32_t low, int32_t high, const char* message);
// Reads the next keyword of a block into `tok` (TOKEN_BUFFER_SIZE bytes):
// false at the block's closing word (case-insensitive) and at the end of the
// file, which with `endOfFileIsError` is the input error "Unexpected end of
// file"; any token but a word is the input error "Not an identifier".
bool NextBlockKeyword(CVReader* reader, char* tok, const char* closer, bool endOfFileIsError = false);
// printf-style text of entity and save blocks, with line feeds as CR LF.
// "%G" and "%.0f" write the number in the shortest form that reads back as
// the same value (whole numbers as "%.0f" would), so that nothing a save or
// a system file holds is rounded into a value the reader refuses (a radius
// of 0.3 as "0"); other float conversions (angles at "%.6G") are printf's.
// Infinities and NaN become numbers the reader takes. False when a write
// failed.
bool WriteEntityText(CVFile* file, const char* format, ...);
// The file writer's WriteFormatted for the universe's blocks: the same text
// (printf's, line feeds as CR LF), with the common conversions written
// without printf and no cut at 1,023 characters.
bool WriteUniverseText(CVFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A float as the save writes it: the fewest digits, at least six, that read
// back as the same float ("%G" style), without printf. `buf` holds the text.
std::string_view EntityFloatText(float value, char (&buf)[48]);
