#include "shell/sound/SoundSchemes.h"

#include "framework/Exceptions.h"
#include "framework/Utf8.h"
#include "framework/Zlib.h"
#include "framework/FileUtils.h"
#include "platform/Files.h"
#include "shell/MessageBoxes.h"
#include "shell/folders/ProgramFolders.h"
#include "shell/sound/SoundManager.h"
#include "shell/sound/SoundPlayer.h"

namespace {


// The list is damaged: the opener reports the file as no data plugin.
[[noreturn]] void Invalid() { throw Exception("not a valid data plugin"); }

std::u16string FileNamePart(const std::u16string& path) {
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---- Elements

void TDPElement::Position() const { Plugin->File->MoveTo(PayloadStart); }

std::string TDPElement::ReadPayload() const {
    const std::int64_t size = PayloadSize();
    if (size < 0 || size > kMaxWaveImage)
        Invalid();
    std::string out(static_cast<std::size_t>(size), '\0');
    Position();
    if (size > 0)
        Plugin->File->ReadBuffer(out.data(), static_cast<int>(size));
    return out;
}

TDPElementList::TDPElementList(std::int64_t start, std::int64_t end, TDataPlugin* plugin) : plugin_(plugin) {
    TStream& file = *plugin->File;
    std::int64_t pos = start;
    while (pos < end) {
        std::uint8_t head[6];
        if (end - pos < 6)
            Invalid();
        file.MoveTo(pos);
        file.ReadBuffer(head, sizeof head);
        const std::int64_t size = static_cast<std::int64_t>(head[0]) | std::int64_t(head[1]) << 8 |
                                  std::int64_t(head[2]) << 16 | std::int64_t(head[3]) << 24;
        const std::int64_t next = pos + 4 + size;
        const int nameLength = head[5];
        if (next > end || size < 2 + nameLength)
            Invalid();
        TDPElement element;
        element.Kind = head[4];
        element.Name.resize(static_cast<std::size_t>(nameLength));
        if (nameLength)
            file.ReadBuffer(element.Name.data(), nameLength);
        element.PayloadStart = pos + 6 + nameLength;
        element.PayloadEnd = next;
        element.Plugin = plugin;
        elements_.push_back(std::move(element));
        pos = next;
    }
}

const TDPElement* TDPElementList::Find(const std::string& name) const {
    for (const TDPElement& element : elements_)
        if (element.Name == name)
            return &element;
    return nullptr;
}

std::string TDPElementList::ReadText(const std::string& name, const std::string& defaultText) const {
    const TDPElement* element = Find(name);
    return element ? element->ReadPayload() : defaultText;
}

// ---- The plugin file

bool TDataPlugin::Open(const std::u16string& fileName, std::uint32_t signature) {
    FileName = fileName;
    try {
        File = std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyWrite);
    } catch (const std::exception&) {
        File.reset();
    }
    if (!File || File->Handle() == INVALID_HANDLE_VALUE) {
        File.reset();
        ShowErrorMessageFmt("Cannot open file \"%s\".", fileName);
        return false;
    }
    try {
        std::uint8_t head[4];
        File->MoveTo(0);
        File->ReadBuffer(head, 4);
        const std::uint32_t found = head[0] | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
                                    std::uint32_t(head[3]) << 24;
        if (found != signature)
            Invalid();
        Elements = std::make_unique<TDPElementList>(4, File->GetSize(), this);
        return true;
    } catch (const std::exception&) {
        Elements.reset();
        ShowErrorMessageFmt("File \"%s\" is not a valid data plugin", fileName);
        return false;
    }
}

std::u16string ResolveDataPluginPath(const std::u16string& path) {
    if (path.empty() || FileExistsW(path))
        return path;
    const std::u16string moved = GetProgramFolder(kUserFilesFolder) + FileNamePart(path);
    return FileExistsW(moved) ? moved : path;
}

// ---- Sound schemes

TSoundScheme::TSoundScheme(const std::u16string& path) {
    if (path.empty()) {
        valid_ = true;
        return;
    }
    plugin_ = std::make_unique<TDataPlugin>();
    if (!plugin_->Open(ResolveDataPluginPath(path), kSoundSchemeSignature))
        return;
    for (const TDPElement& element : plugin_->Elements->Elements()) {
        if (element.Name != "SOUND")
            continue;
        auto sample = std::make_unique<TSoundSample>();
        sample->Scheme = this;
        try {
            sample->Children = std::make_unique<TDPElementList>(element.PayloadStart, element.PayloadEnd, plugin_.get());
            sample->EventName = sample->Children->ReadText("EVENT", "");
            sample->EventId = EventIdByName(sample->EventName);
            if (sample->EventId != -1) {
                sample->WaveElement = sample->Children->Find("WAVE");
                if (!sample->WaveElement)
                    sample->EventId = -1;
            }
        } catch (const std::exception&) {
            sample->Children.reset();
            samples_.push_back(std::move(sample));
            return;
        }
        samples_.push_back(std::move(sample));
    }
    valid_ = true;
}

TSoundSample* TSoundScheme::Find(int eventId) const {
    if (!plugin_ || eventId == -1)
        return nullptr;
    for (auto it = samples_.rbegin(); it != samples_.rend(); ++it)
        if ((*it)->EventId == eventId)
            return it->get();
    return nullptr;
}

bool TSoundScheme::HasSample(int eventId) const { return valid_ && Find(eventId); }

const std::string* TSoundScheme::SampleFor(int eventId) {
    TSoundSample* sample = Find(eventId);
    if (!sample)
        return nullptr;
    if (sample->WaveData.empty() && sample->WaveElement) {
        const std::string packed = sample->WaveElement->ReadPayload();
        std::optional<std::string> wave =
            ZlibInflate(packed.data(), packed.size(), static_cast<std::size_t>(kMaxWaveImage));
        if (!wave)
            throw Exception("The sound of \"" + sample->EventName + "\" is damaged.");
        sample->WaveData = std::move(*wave);
    }
    return sample->WaveData.empty() ? nullptr : &sample->WaveData;
}
