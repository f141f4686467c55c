#pragma once
// Script value objects: texts, vectors, rotations, transforms and colours.
// Every script value is a float, so anything larger lives as a Vars with its
// own object id and travels as an object reference. Built-ins and string
// literals create value objects freely and never delete them; VObjects
// reclaims them with a mark-and-sweep collection whose only roots are the
// named variables of the variable trees. The "VOBJECTS" save block keeps
// them (with their ids) across a save and reload.
//
// Texts are saved as quoted pieces: a text without double quotes is written
// as one quoted string, exactly as older saves have it; a text that holds a
// double quote, or is longer than a token may be, is written as several
// pieces separated by ',' where runs of double quotes stand in single
// quotes. Every piece is an ordinary string token of the keyword reader.
// Main thread only.

#include <cstdint>
#include <string>

#include "script/scriptio.h"
#include "script/vars.h"

enum VObjectKind : int32_t {
    kVString = 0,
    kVVector = 1,
    kVRotation = 2,
    kVXForm = 3,
    kVColor = 4,
};

class VObject : public Vars {
public:
    ~VObject() override;
    VObject* AsValueObject() override { return this; }
    void Save(ScriptWriter& w, const std::string& indent) override;
    bool Load(ScriptReader& r) override;

    int32_t kind = 0;
    // The number of the last collection that found the object held (see
    // VObjects::Collect); an object is marked when it equals the running one.
    uint32_t markedIn = 0;

protected:
    explicit VObject(int32_t k);
    virtual void SavePayload(ScriptWriter& w) = 0;
    virtual void LoadPayload(ScriptReader& r) = 0;

private:
    friend class VObjects;
    VObject* prev_ = nullptr;  // VObjects list links
    VObject* next_ = nullptr;
    bool listed_ = false;
};

class VString : public VObject {
public:
    explicit VString(const char* text = "");
    VString(const char* a, const char* b);
    VString(const char* text, int start, int count);
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "string"; }
    std::string Describe() override;
    const std::string& Text() const { return text_; }

protected:
    void SavePayload(ScriptWriter& w) override;
    void LoadPayload(ScriptReader& r) override;

private:
    std::string text_;
};

class VVector : public VObject {
public:
    VVector(float x = 0, float y = 0, float z = 0);
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "vector"; }
    std::string Describe() override;
    float x, y, z;

protected:
    void SavePayload(ScriptWriter& w) override;
    void LoadPayload(ScriptReader& r) override;
};

// Angles as stored: (alpha, beta, gamma) = (pitch, -heading, -bank) in
// radians; scripts see heading, pitch and bank in degrees.
class VRotation : public VObject {
public:
    VRotation(float alpha = 0, float beta = 0, float gamma = 0);
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "rotation"; }
    std::string Describe() override;
    float Heading() const;
    float Pitch() const;
    float Bank() const;
    float alpha, beta, gamma;

protected:
    void SavePayload(ScriptWriter& w) override;
    void LoadPayload(ScriptReader& r) override;
};

class VXForm : public VObject {
public:
    VXForm();  // identity
    explicit VXForm(const float m[4][4]);
    const char* GetTypeName() override { return "xform"; }
    std::string Describe() override;
    float m[4][4];

protected:
    void SavePayload(ScriptWriter& w) override;
    void LoadPayload(ScriptReader& r) override;
};

class VColor : public VObject {
public:
    VColor(float r = 0, float g = 0, float b = 0, float a = 1);
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "color"; }
    std::string Describe() override;
    float r, g, b, a;

protected:
    void SavePayload(ScriptWriter& w) override;
    void LoadPayload(ScriptReader& r) override;
};

// The live list of value objects, in creation order.
class VObjects {
public:
    static void Register(VObject* o);
    static void Unregister(VObject* o);
    // Mark from the named variables of every variable tree, sweep the rest;
    // CollectCountdown becomes 60.
    static void Collect();
    // Collects, then writes the "VOBJECTS" block at the indent.
    static void Save(ScriptWriter& w, const std::string& indent);
    // Deletes every value object and reads the block body (after the
    // "VOBJECTS" keyword) up to its "END". Objects read take no id of their
    // own: LoadingSaveGame is held set while reading.
    static void Load(ScriptReader& r);
    static void DeleteAll();
    // Program exit: forgets the objects without destroying them.
    static void ReleaseAll();
    static size_t Count() { return count_; }
    static VObject* Head() { return head_; }
    static VObject* Next(VObject* o) { return o->next_; }

private:
    static VObject* head_;
    static VObject* tail_;
    static size_t count_;
    static uint32_t collection_;  // the running collection's number
};

extern float CollectCountdown;
constexpr float kCollectPeriod = 60.0f;
// The game tick: counts the frame time down and collects when it runs out.
void TickValueCollector(float dt);

// A value object of a kind behind an object reference, or null.
VObject* ValueObjectOf(float value, int32_t kind);

// Installs the value objects as the engine's string/vector/rotation/colour
// provider (string literals, EvalString and the flexible argument readers).
void InstallScriptValueObjects();

// Piece-wise quoting of saved texts, also for other save blocks that write
// free texts. Writes the pieces (no leading blank) as raw bytes.
void WriteQuotedText(ScriptWriter& w, const std::string& text);
// Reads a text written by WriteQuotedText (one string token, then more
// pieces while a ',' follows).
void ReadQuotedText(ScriptReader& r, std::string& out);
