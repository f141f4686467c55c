// The LightWave scene reader (LWS text, version 3 and later: from version 4
// on, object lines carry the item's id before the file name) and the item
// resolution that orders items parents first and nests detail-level layers
// under the bodies of their parents.
#include <cfloat>
#include <charconv>
#include <cstring>
#include <queue>
#include <unordered_map>

#include "meshconv/convutil.h"
#include "meshconv/meshbuild.h"

namespace {

constexpr size_t kLineRoom = 499;  // characters read at a time

bool IsSep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Splits the scene text into lines as a line reader with a 500-byte buffer
// would: a longer line comes in pieces of 499 characters.
class LineReader {
public:
    explicit LineReader(const std::string& text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        size_t len = end == std::string::npos ? text_.size() - pos_ : end - pos_ + 1;
        if (len > kLineRoom) len = kLineRoom;
        line = std::string_view(text_).substr(pos_, len);
        pos_ += len;
        return true;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// Tokens of one line, and the rest of the line after a token.
class Tokens {
public:
    explicit Tokens(std::string_view line) : line_(line) {}
    bool Next(std::string_view& token) {
        while (pos_ < line_.size() && IsSep(line_[pos_])) ++pos_;
        if (pos_ >= line_.size()) return false;
        size_t start = pos_;
        while (pos_ < line_.size() && !IsSep(line_[pos_])) ++pos_;
        token = line_.substr(start, pos_ - start);
        return true;
    }
    std::string_view NextOrEmpty() {
        std::string_view t;
        return Next(t) ? t : std::string_view();
    }
    // Everything after the current token up to the end of the line, without
    // leading blanks and without the line end.
    std::string Rest() const {
        size_t p = pos_;
        while (p < line_.size() && (line_[p] == ' ' || line_[p] == '\t')) ++p;
        size_t end = line_.size();
        while (end > p && (line_[end - 1] == '\n' || line_[end - 1] == '\r')) --end;
        return std::string(line_.substr(p, end - p));
    }

private:
    std::string_view line_;
    size_t pos_ = 0;
};

// Numbers are read in the C locale's form whatever the program's locale is;
// a missing or unreadable number reads as 0.
float ParseFloat(std::string_view t) {
    if (EqualNoCase(t, "(envelope)")) return FLT_MAX;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    float v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc()) return 0;
    return v;
}

long long ParseInt(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    long long v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() ? v : 0;
}

int32_t ParseHex(std::string_view t) {
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    uint32_t v = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    return r.ec == std::errc() ? int32_t(v) : 0;
}

std::string AfterLastSeparator(const std::string& s) {
    size_t cut = s.find_last_of("/\\");
    return cut == std::string::npos ? s : s.substr(cut + 1);
}

// Cuts a name so that it and its suffix fit `room` characters.
std::string WithSuffix(const std::string& name, const std::string& suffix, size_t room) {
    size_t keep = suffix.size() >= room ? 0 : room - suffix.size();
    return name.substr(0, keep) + suffix;
}

}  // namespace

class SceneReader {
public:
    explicit SceneReader(LwoConverter& c) : c_(c) {}

    bool Read(const std::string& text) {
        c_.message = "syntax error in scene file";
        LineReader lines(text);
        std::string_view line;
        // The header: "LWSC", then the format version on the next line.
        // Without one the scene is read as version 3.
        enum { kBeforeHeader, kVersionNext, kBody } header = kBeforeHeader;
        while (lines.Next(line)) {
            ++lineNumber_;
            line_ = line;
            Tokens tok(line);
            std::string_view key;
            if (!tok.Next(key)) continue;
            if (header == kBeforeHeader) {
                header = Is(key, "LWSC") ? kVersionNext : kBody;
                if (header == kVersionNext) continue;
            } else if (header == kVersionNext) {
                version_ = ParseInt(key);
                header = kBody;
                continue;
            }
            if (!Line(key, tok)) return false;
        }
        if (channel_) return SyntaxError("an envelope is not closed at the end of the file");
        CloseItem();
        c_.message.clear();
        c_.detail.clear();
        return true;
    }

private:
    bool SyntaxError(const std::string& why) {
        c_.message = "syntax error in scene file";
        c_.detail = why;
        return false;
    }

    // The file's node count is 16 bits wide.
    static constexpr size_t kMaxItems = 65535;
    bool TooManyItems() {
        c_.message = "too many items (more than 65535)";
        c_.detail.clear();
        return false;
    }

    bool Is(std::string_view key, const char* word) const { return EqualNoCase(key, word); }

    bool Line(std::string_view key, Tokens& tok) {
        if (Is(key, "FramesPerSecond")) {
            c_.framesPerSecond = int32_t(ParseInt(tok.NextOrEmpty()));
        } else if (Is(key, "LoadObjectLayer")) {
            if (version_ >= 4) return LoadObjectLayerWithId(tok);
            int64_t layer = ParseInt(tok.NextOrEmpty());
            return NewObject(layer, tok.Rest());
        } else if (Is(key, "AddNullObject")) {
            return NewObject(0, tok.Rest());
        } else if (Is(key, "LightName")) {
            return NewLightOrCamera(kItemLight, tok.Rest());
        } else if (Is(key, "CameraName")) {
            return NewLightOrCamera(kItemCamera, tok.Rest());
        } else if (Is(key, "ParentItem")) {
            if (item_) item_->parentId = ParseHex(tok.NextOrEmpty());
        } else if (Is(key, "PivotPosition")) {
            if (item_) item_->pivot = Vec(tok, 1.0f);
        } else if (Is(key, "PivotRotation")) {
            if (item_) item_->pivotRotation = Vec(tok, 3.1415927f / 180.0f);
        } else if (Is(key, "PolygonEdgeFlags")) {
            if (item_) item_->edgeFlag = (ParseInt(tok.NextOrEmpty()) & 1) ? 1 : 0;
        } else if (Is(key, "PolygonEdgeColor")) {
            if (item_) item_->edgeColor = Vec(tok, 1.0f);
        } else if (Is(key, "MorphTarget")) {
            if (item_) item_->linkValue = int32_t(kObjectIdBase + ParseInt(tok.NextOrEmpty()) - 1);
        } else if (Is(key, "LensFlare")) {
            if (item_) item_->linkValue = 1;
        } else if (Is(key, "TargetItem")) {
            if (item_) item_->linkValue = ParseHex(tok.NextOrEmpty());
        } else if (Is(key, "ObjectDissolve") || Is(key, "BlurLength")) {
            return ChannelValue(10, tok);
        } else if (Is(key, "PolygonSize")) {
            if (!ChannelValue(11, tok)) return false;
            if (item_) item_->polygonSizeGiven = true;
        } else if (Is(key, "LightIntensity")) {
            return ChannelValue(11, tok);
        } else if (Is(key, "MorphAmount")) {
            return ChannelValue(12, tok);
        } else if (Is(key, "ZoomFactor")) {
            return ChannelValue(15, tok);
        } else if (Is(key, "Channel")) {
            if (channel_) return SyntaxError("\"Channel\" inside an open envelope");
            int64_t number = ParseInt(tok.NextOrEmpty());
            if (!item_) return true;
            return OpenChannel(number);
        } else if (Is(key, "Key")) {
            if (channel_) {
                if (channel_->keys.size() >= 65535) return SyntaxError("too many keys in one envelope");
                SceneKey k;
                k.value = ParseFloat(tok.NextOrEmpty());
                k.time = ParseFloat(tok.NextOrEmpty());
                k.spanType = uint8_t(ParseInt(tok.NextOrEmpty()));
                for (float& p : k.params) p = ParseFloat(tok.NextOrEmpty());
                channel_->keys.push_back(k);
            }
        } else if (Is(key, "Behaviors")) {
            if (channel_) {
                channel_->pre = uint8_t(ParseInt(tok.NextOrEmpty()));
                channel_->post = uint8_t(ParseInt(tok.NextOrEmpty()));
            }
        } else if (Is(key, "}")) {
            channel_ = nullptr;
        }
        return true;
    }

    // Version 4 and later: "LoadObjectLayer layer id path", the id being
    // the object item's own (hexadecimal, 1 in its top digit: 0x1000000n
    // for the scene's object n). A line without all three, or whose id
    // names no object item, fails the scene naming the line.
    bool LoadObjectLayerWithId(Tokens& tok) {
        std::string_view layerText, idText;
        if (!tok.Next(layerText) || !tok.Next(idText) || tok.Rest().empty())
            return BadLine("a layer number, an item id and an object file are expected");
        uint32_t id = 0;
        std::string_view digits = idText;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || (id >> 28) != (kObjectIdBase >> 28))
            return BadLine("the item id " + std::string(idText) + " names no object item");
        return NewObject(ParseInt(layerText), tok.Rest(), int32_t(id));
    }

    // A malformed line: the conversion fails with the usual message followed
    // by the line's number and text, and why.
    bool BadLine(const std::string& why) {
        std::string text(line_);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.size() > 60) text = text.substr(0, 60) + "...";
        c_.detail = "line " + std::to_string(lineNumber_) + " (\"" + text + "\"): " + why;
        c_.message = "syntax error in scene file, " + c_.detail;
        return false;
    }

    LwoVec3 Vec(Tokens& tok, float scale) {
        LwoVec3 v;
        v.x = ParseFloat(tok.NextOrEmpty()) * scale;
        v.y = ParseFloat(tok.NextOrEmpty()) * scale;
        v.z = ParseFloat(tok.NextOrEmpty()) * scale;
        return v;
    }

    bool OpenChannel(int64_t number) {
        if (number < 0 || number > int64_t(kMaxChannelNumber))
            return SyntaxError("channel number " + std::to_string(number) + " (channels are 0 to 19)");
        if (item_->channels.size() >= 255) return SyntaxError("too many channels on one item");
        SceneChannel ch;
        ch.number = uint8_t(number);
        item_->channels.push_back(ch);
        channel_ = &item_->channels.back();
        return true;
    }

    bool ChannelValue(int number, Tokens& tok) {
        if (!item_) return true;
        if (channel_) return SyntaxError("a channel value inside an open envelope");
        if (!OpenChannel(number)) return false;
        std::string_view value = tok.NextOrEmpty();
        channel_->constant = ParseFloat(value);
        if (!EqualNoCase(value, "(envelope)")) channel_ = nullptr;
        return true;
    }

    void CloseItem() {
        if (item_ && (item_->kind == kItemObject || item_->kind == kItemNull) && !item_->polygonSizeGiven &&
            item_->channels.size() < 255) {
            SceneChannel ch;
            ch.number = 11;
            ch.constant = 1.0f;
            item_->channels.push_back(ch);
        }
        item_ = nullptr;
    }

    // givenId: the id a version 4 or later line gives the item (0: the
    // line's position among the object lines, as in version 3).
    bool NewObject(int64_t layer, const std::string& rest, int32_t givenId = 0) {
        if (channel_) return SyntaxError("a new item inside an open envelope");
        CloseItem();
        int32_t id = objectCounter_++;
        if (givenId) id = givenId;
        std::string name = AfterLastSeparator(rest);
        if (name.find('#') != std::string::npos) {
            bool anyRange = false;
            for (const std::string& text : TextsBetweenHashes(name, 100)) {
                if (text.compare(0, 5, "anim ") != 0) continue;
                AnimRange range;
                float start = 0, end = 0;
                if (!ParseRange(text.substr(5), range.name, start, end)) continue;
                if (c_.framesPerSecond <= 0)
                    return SyntaxError("animation marker " + range.name + " before a frame rate is given");
                if (c_.ranges.size() >= kMaxAnimRanges) {
                    c_.message = "too many animation ranges (more than 20)";
                    c_.detail.clear();
                    return false;
                }
                range.start = start / float(c_.framesPerSecond);
                range.end = end / float(c_.framesPerSecond);
                c_.ranges.push_back(range);
                anyRange = true;
            }
            if (anyRange) return true;
        }
        if (c_.items.size() >= kMaxItems) return TooManyItems();
        auto item = std::make_unique<SceneItem>();
        item->id = id;
        if (layer >= 1) {
            std::string saved = c_.message;
            MeshBody* body = c_.FindOrCreateBody(name, uint32_t(std::min<int64_t>(layer, 0xFFFF)));
            if (!body) {
                // The object or its layer is missing: the item is left out,
                // and the scene goes on.
                c_.message = saved;
                return true;
            }
            item->kind = kItemObject;
            item->body = body;
            item->name = WithSuffix(name, std::string(":").append(std::to_string(layer)), 50);
        } else {
            item->kind = kItemNull;
            item->name = name.substr(0, 50);
        }
        c_.items.push_back(std::move(item));
        item_ = c_.items.back().get();
        item_->polygonSizeGiven = false;
        return true;
    }

    // "%s%f%f": a word, then two numbers.
    static bool ParseRange(const std::string& text, std::string& name, float& start, float& end) {
        Tokens tok(text);
        std::string_view word, a, b;
        if (!tok.Next(word) || !tok.Next(a) || !tok.Next(b)) return false;
        auto num = [](std::string_view t, float& out) {
            if (!t.empty() && t[0] == '+') t.remove_prefix(1);
            return std::from_chars(t.data(), t.data() + t.size(), out).ec == std::errc();
        };
        if (!num(a, start) || !num(b, end)) return false;
        name = std::string(word.substr(0, 20));
        return true;
    }

    bool NewLightOrCamera(SceneItemKind kind, const std::string& rest) {
        if (channel_) return SyntaxError("a new item inside an open envelope");
        CloseItem();
        if (c_.items.size() >= kMaxItems) return TooManyItems();
        auto item = std::make_unique<SceneItem>();
        item->kind = kind;
        std::string name = AfterLastSeparator(rest);
        if (kind == kItemLight) {
            item->id = lightCounter_++;
            item->name = name.find('#') != std::string::npos ? name.substr(0, 50)
                                                             : WithSuffix(name, " #__light__#", 50);
        } else {
            item->id = cameraCounter_++;
            item->name = WithSuffix(name, " #__camera__#", 50);
        }
        item->polygonSizeGiven = true;
        c_.items.push_back(std::move(item));
        item_ = c_.items.back().get();
        return true;
    }

    LwoConverter& c_;
    SceneItem* item_ = nullptr;
    SceneChannel* channel_ = nullptr;
    int64_t version_ = 3;
    size_t lineNumber_ = 0;
    std::string_view line_;  // the line being read
    int32_t objectCounter_ = kObjectIdBase;
    int32_t lightCounter_ = kLightIdBase;
    int32_t cameraCounter_ = kCameraIdBase;
};

bool LwoConverter::ReadScene(const std::string& text) {
    SceneReader reader(*this);
    return reader.Read(text);
}

bool LwoConverter::ResolveItems() {
    // Parents first. The order is that of repeated passes over the items in
    // scene order, each moving every item whose parent is already resolved
    // (or that has none) to the end of the resolved list: an item is moved
    // in its parent's pass when it comes after the parent in the scene, else
    // one pass later. The passes are played out with a queue ordered by
    // (pass, scene position), so that deep chains cost no repeated scans.
    std::vector<std::unique_ptr<SceneItem>> all = std::move(items);
    items.clear();
    using Entry = std::pair<size_t, size_t>;  // pass, scene position
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> ready;
    std::unordered_map<int32_t, std::vector<size_t>> waiting;  // parent id -> children
    std::unordered_map<int32_t, SceneItem*> firstResolved;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->parentId == 0)
            ready.push({1, i});
        else
            waiting[all[i]->parentId].push_back(i);
    }
    std::vector<bool> done(all.size(), false);
    std::vector<std::unique_ptr<SceneItem>> resolved;
    while (!ready.empty()) {
        auto [pass, i] = ready.top();
        ready.pop();
        SceneItem* item = all[i].get();
        auto parent = firstResolved.find(item->parentId);
        item->parent = item->parentId != 0 && parent != firstResolved.end() ? parent->second : nullptr;
        done[i] = true;
        resolved.push_back(std::move(all[i]));
        if (firstResolved.emplace(item->id, item).second) {
            auto children = waiting.find(item->id);
            if (children != waiting.end()) {
                for (size_t c : children->second) ready.push({c > i ? pass : pass + 1, c});
                waiting.erase(children);
            }
        }
    }
    for (size_t i = 0; i < all.size(); ++i)
        if (!done[i]) return Fail("\"" + all[i]->name + "\": bad or circular parenting");

    // Detail levels: an item whose layer name holds "#red" gives its body to
    // its parent's body as a coarser level and is itself left out.
    std::vector<std::unique_ptr<SceneItem>> lodItems;
    for (auto& item : resolved) {
        MeshBody* body = item->body;
        if (!body || body->layer->name.find("#red") == std::string::npos) {
            // Children of a detail-level item move to that item's parent: the
            // level's item is not written, so no reader could find it.
            while (item->parent && item->parent->body && item->parent->body->owner) {
                item->parent = item->parent->parent;
                item->parentId = item->parent ? item->parent->id : 0;
            }
            items.push_back(std::move(item));
            continue;
        }
        const std::string quoted = "\"" + item->name + "\"";
        if (body->owner) return Fail(quoted + ": LOD layer cloned");
        if (!item->parent) return Fail(quoted + ": LOD layer not parented");
        if (!item->parent->body) return Fail(quoted + ": LOD layer parented to a null object");
        if (item->parent->body->owner) return Fail(quoted + ": LOD layer parented to a LOD layer");
        const std::string& layerName = body->layer->name;
        size_t at = layerName.find("#red") + 4;
        float distance = -1.0f;
        if (at < layerName.size() && layerName[at] != '#') {
            std::string_view rest = std::string_view(layerName).substr(at + 1);
            size_t p = 0;
            while (p < rest.size() && IsSep(rest[p])) ++p;
            rest.remove_prefix(p);
            if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
            float v = 0;
            if (std::from_chars(rest.data(), rest.data() + rest.size(), v).ec == std::errc()) distance = v;
        }
        body->switchDistance = distance;
        MeshBody* owner = item->parent->body;
        body->owner = owner;
        auto pos = owner->levels.begin();
        while (pos != owner->levels.end() && (*pos)->switchDistance > distance) ++pos;
        owner->levels.insert(pos, body);
        std::erase(bodyList_, body);
        lodItems.push_back(std::move(item));
    }
    return true;
}
