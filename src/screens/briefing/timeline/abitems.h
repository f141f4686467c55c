#pragma once
// The scheduled steps of a timeline briefing: waits, labels and the
// markers that bend the schedule, camera flights, date slides, 2D figures
// drawn over the star system (darts and rings) and text boxes with speech,
// a picture or a ship model. The briefing reads them from its file in
// order, prepares them, computes their times, updates them every tick and
// draws them every frame. Positions are in the 1024 x 768 reference frame.

#include <memory>
#include <string>
#include <vector>

#include "screens/briefing/timeline/abriefing.h"

class DShape;

enum ABriefingItemKind : int {
    ABI_WAIT = 1,
    ABI_WAITTEXT = 2,
    ABI_LABEL = 3,
    ABI_RESP = 4,
    ABI_RES = 5,
    ABI_CLOSE = 6,
    ABI_CAMMOVE = 10,
    ABI_DATESLIDE = 11,
    ABI_SHAPE = 12,
    ABI_BOX = 13,
    ABI_SHOWLOC = 20,
};

// Effect flags of shapes and boxes.
enum : int { EFX_ZOOMIN = 1, EFX_SLIDEIN = 2, EFX_BLINKIN = 4, EFX_FADEOUT = 8, EFX_PULSE = 16 };

// Colour presets: line then fill colour (applied when prepared), and the
// line colours a read "Color" is matched against.
extern const float kBriefingPresetColours[4][2][4];
extern const float kBriefingMatchColours[4][4];

class ABriefingItem {
public:
    virtual ~ABriefingItem() = default;
    // Joins the briefing's list with the next id and the kind's defaults.
    virtual bool Attach(ABriefing* owner);
    virtual bool Prepare() { return true; }
    virtual bool CalcTimes();
    virtual void Update(float dt);
    virtual void Render() {}
    // The property block up to "END"; unknown words are "Invalid keyword".
    virtual bool Read(CVReader* reader);
    virtual bool ReadProperty(CVReader* reader, const char* word);
    virtual void Write(CVFile* file) const;
    virtual void WriteProperties(CVFile* file) const;

    // The item before this one in the briefing's list, or null.
    ABriefingItem* Previous() const;

    ABriefing* briefing = nullptr;
    int index = 0;  // place in the briefing's list
    int id = 0;
    int kind = 0;
    bool durationFromText = false;
    float duration = kBriefingForever;
    float startTime = 0, endTime = 0;
    bool active = false;
};

class ABIWait : public ABriefingItem {
public:
    bool Attach(ABriefing* owner) override;
    void Update(float) override {}
    bool Read(CVReader* reader) override;
    void Write(CVFile* file) const override;
};

class ABIWaitText : public ABriefingItem {
public:
    bool Attach(ABriefing* owner) override;
    bool CalcTimes() override;
    void Update(float) override {}
    bool Read(CVReader*) override { return true; }
    void Write(CVFile* file) const override;
};

class ABILabel : public ABriefingItem {
public:
    bool Attach(ABriefing* owner) override;
    void Update(float) override {}
    bool Read(CVReader* reader) override;
    void Write(CVFile* file) const override;
    std::string name;
};

class ABIResp : public ABriefingItem {
public:
    bool Attach(ABriefing* owner) override;
    bool CalcTimes() override;
    void Update(float) override {}
    bool Read(CVReader*) override { return true; }
    void Write(CVFile* file) const override;
};

// "Res" (kind 5) starts at its label; "Close" (kind 6) cuts the items from
// its label on at its own end.
class ABILabelRef : public ABriefingItem {
public:
    explicit ABILabelRef(int k) : refKind(k) {}
    bool Attach(ABriefing* owner) override;
    bool CalcTimes() override;
    void Update(float) override {}
    bool Read(CVReader* reader) override;
    void Write(CVFile* file) const override;
    int refKind;
    ABILabel* label = nullptr;
};

class ABICamMove : public ABriefingItem {
public:
    bool Attach(ABriefing* owner) override;
    void Update(float dt) override;
    bool ReadProperty(CVReader* reader, const char* word) override;
    void Write(CVFile* file) const override;
    void WriteProperties(CVFile* file) const override;
    // Puts the camera at the target at once (SetTime).
    void Jump();
    // Takes the system view's camera as it stands now (the editor's
    // Enter): its focused location, its distance in system units and its
    // orientation, so that Jump shows the same view again.
    void Record();
    ALocation* target = nullptr;
    std::string targetName;
    float distance = 10;
    float angles[3] = {0, 0, 0};  // a, b, c in degrees as read
    float lastTime = -1;
};

class ABIDateSlide : public ABriefingItem {
public:
    bool Attach(ABriefing* owner) override;
    bool Prepare() override;
    void Update(float dt) override;
    bool ReadProperty(CVReader* reader, const char* word) override;
    void Write(CVFile* file) const override;
    void WriteProperties(CVFile* file) const override;
    float startDate = 0, date = 0;
};

class ABIShowLoc : public ABriefingItem {
public:
    explicit ABIShowLoc(bool s) : show(s) {}
    bool Attach(ABriefing* owner) override;
    void Update(float dt) override;
    bool Read(CVReader* reader) override;
    void Write(CVFile* file) const override;
    ULocation* location = nullptr;
    bool show;
};

class ABIShape : public ABriefingItem {
public:
    ABIShape();
    ~ABIShape() override;
    bool Attach(ABriefing* owner) override;
    bool Prepare() override;
    void Update(float dt) override;
    void Render() override;
    bool ReadProperty(CVReader* reader, const char* word) override;
    void Write(CVFile* file) const override;
    void WriteProperties(CVFile* file) const override;
    void CalcCenter();
    // A dart outline from base to tip (nothing when they nearly meet).
    static void AddDart(DShape* shape, float bx, float by, float tx, float ty, float halfWidth, float notch,
                        float strokeWidth);
    // The colours with the preset (if any) applied.
    void ApplyPreset();
    // The zoom-in copies' scales at time t (empty when none are drawn).
    std::vector<float> ZoomScales(float t) const;
    // Whether a blinking item is shown at time t.
    bool BlinkVisible(float t) const;

    int shape = 1;
    bool arcOn = false;
    ULocation* posLocation = nullptr;
    ULocation* toLocation = nullptr;
    float pos[2] = {0, 0}, to[2] = {200, 100}, arcPoint[2] = {100, 50};
    float size = 30;
    int colorPreset = 0;
    float lineColor[4] = {0.6f, 0.8f, 1.0f, 1.0f};
    float fillColor[4] = {0.38f, 0.545f, 0.705f, 0.5f};
    int effects = 0;
    DShape* lines = nullptr;
    DShape* frame = nullptr;
    float slideProgress = 1;

protected:
    // Colours for this frame: pulse, fade out, 70 % when not selected.
    void FrameColours(float t, float line[4], float fill[4]) const;
    void BuildFigure();
    DShape* NewShape();
};

class MeshPreview;

class ABIBox : public ABIShape {
public:
    ABIBox();
    ~ABIBox() override;
    bool Attach(ABriefing* owner) override;
    bool Prepare() override;
    void Update(float dt) override;
    void Render() override;
    bool ReadProperty(CVReader* reader, const char* word) override;
    void Write(CVFile* file) const override;
    void WriteProperties(CVFile* file) const override;
    void SetMesh(const char* name);
    bool SetPicture(const char* name);
    void SetText(const char* name);
    // The overlay texts of the box (title and body), queued on activation.
    void QueueTexts();

    bool pointerOn = true;
    float from[2] = {300, 300};
    bool frameless = false;
    int shipClass = 0;
    std::string titleName, titleText, textName, textShown, speechFile;
    float textDuration = 0;
    std::string meshName, meshAnim;
    float meshCamDist = 0;
    // The turning model (DPicture3D): its own small scene with the box's
    // mesh, a private copy outside the mesh cache. Owned; null without a
    // model or without a device.
    MeshPreview* picture3D = nullptr;
    std::string pictureName;
    DTexture* pictureTexture = nullptr;
    float picRect[4] = {};
    float textTop = 0, textHeight = 0;
    std::vector<std::vector<std::string>> textLines;
    std::vector<float> lineGaps;
    float right = 0, bottom = 0;
    bool speechStarted = false;  // per activation
};

// Upper-cased text of a DIALOG definition of that name, or of the name.
std::string BriefingShownText(const std::string& name);
