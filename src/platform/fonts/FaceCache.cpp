/*
 * Answers a list of font files with their face records, parsing just those whose stored record no
 * longer fits. ScanFontFiles loads the store into a map keyed by path, compares each file's
 * current stamp with the stored one, and either moves the old entry over or maps the file and runs
 * ScanFaces on it. The entries kept this time become the next store, written back if something
 * changed. Writer and Reader define the binary layout between them, so PutFace and GetFace, like
 * ReadStore and WriteStore, must handle the same fields in the same order.
 */
#include "platform/fonts/FaceCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <type_traits>

#include "platform/PrivateFiles.h"
#include "platform/fonts/FaceData.h"
#include "platform/nls/CodePages.h"

namespace platform::fonts {

namespace {

// Bumped whenever FaceInfo or the way ScanFaces fills it changes, so old stores are ignored.
constexpr char kMagic[8] = {'Q', 'F', 'A', 'C', 'E', 'S', '0', '1'};
// A store larger than this is not ours to trust (a few thousand fonts take well under 4 MB).
constexpr std::size_t kMaxStore = 64u << 20;

// Written to the store as raw bytes: three 8-byte fields, 24 bytes with no padding. A change to
// the fields changes the store format, so kMagic must change with it.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// An entry may have no faces: a file that gave none is remembered too, and is not parsed again
// until its stamp changes.
struct StoredFile {
    FileStamp stamp;
    std::vector<FaceInfo> faces;
};

// stat follows symbolic links, so a linked font carries the stamp of its target. Directories and
// devices fail here just as missing files do.
bool StampOf(const std::string& path, FileStamp& stamp) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp = FileStamp{static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
    return true;
}

// Values go out in the machine's own byte order and width, so the store is meant for the machine
// that wrote it.
class Writer {
public:
    template <typename T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* p = reinterpret_cast<const char*>(&value);
        out_.append(p, sizeof value);
    }
    void PutString(const std::string& s) {
        Put(static_cast<std::uint32_t>(s.size()));
        out_ += s;
    }
    // The count is in UTF-16 units, not bytes: a five-letter name is stored as the number 5
    // followed by 10 bytes.
    void PutString(const std::u16string& s) {
        Put(static_cast<std::uint32_t>(s.size()));
        out_.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
    }
    std::string& Bytes() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote; any read past the end makes the whole store void.
class Reader {
public:
    explicit Reader(const std::string& in) : in_(in) {}
    template <typename T>
    bool Get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        // at_ never passes the end, so this subtraction cannot wrap; comparing at_ + sizeof value
        // with the size would need its own overflow check.
        if (in_.size() - at_ < sizeof value)
            return false;
        std::memcpy(&value, in_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    template <typename S>
    bool GetString(S& s) {
        std::uint32_t units = 0;
        // Dividing what is left, instead of multiplying units, keeps a huge count from
        // overflowing, and the check comes before resize so that a damaged count cannot ask for
        // gigabytes. With 9 bytes left and 2-byte units, at most 4 units pass.
        if (!Get(units) || (in_.size() - at_) / sizeof(typename S::value_type) < units)
            return false;
        s.resize(units);
        std::memcpy(s.data(), in_.data() + at_, units * sizeof(typename S::value_type));
        at_ += units * sizeof(typename S::value_type);
        return true;
    }
    bool AtEnd() const { return at_ == in_.size(); }

private:
    // A reference, not a copy: the string must outlive the Reader and stay unchanged while it is
    // read.
    const std::string& in_;
    std::size_t at_ = 0;
};

void PutFace(Writer& w, const FaceInfo& f) {
    w.Put(static_cast<std::int32_t>(f.source.index));
    w.PutString(f.family);
    w.PutString(f.style);
    w.PutString(f.fullName);
    w.Put(static_cast<std::int32_t>(f.weight));
    // Three flags share one byte: an italic, symbol-encoded face of variable pitch gives 1 | 4 =
    // 5. GetFace tests the same bits.
    w.Put(static_cast<std::uint8_t>(f.italic | f.fixedPitch << 1 | f.symbolEncoded << 2));
    w.Put(f.panose);
    w.Put(f.codePages);
    w.Put(f.unicodeRanges);
}

// The path comes from the caller because the store holds it once per file, not once per face.
bool GetFace(Reader& r, const std::string& path, FaceInfo& f) {
    std::int32_t index = 0, weight = 0;
    std::uint8_t bits = 0;
    if (!r.Get(index) || !r.GetString(f.family) || !r.GetString(f.style) || !r.GetString(f.fullName) ||
        !r.Get(weight) || !r.Get(bits) || !r.Get(f.panose) || !r.Get(f.codePages) || !r.Get(f.unicodeRanges))
        return false;
    f.source = FaceSource{path, index, {}};
    f.weight = weight;
    f.italic = bits & 1;
    f.fixedPitch = bits & 2;
    f.symbolEncoded = bits & 4;
    return true;
}

std::map<std::string, StoredFile> ReadStore(const std::string& storePath) {
    std::map<std::string, StoredFile> store;
    std::ifstream file(storePath, std::ios::binary);
    if (!file)
        return store;
    std::string bytes;
    char chunk[65536];
    // The last read usually comes up short and sets the fail state, yet its bytes count; gcount()
    // lets them through, and the next read yields 0 and ends the loop.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > kMaxStore)
            return store;
    }
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return store;
    Reader r(bytes);
    char magic[sizeof kMagic];
    std::uint32_t count = 0;
    if (!r.Get(magic) || !r.Get(count))
        return store;
    // Neither count is used to reserve memory, so a false one just runs the Reader to the end,
    // where the whole store is dropped.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string path;
        StoredFile entry;
        std::uint32_t faces = 0;
        if (!r.GetString(path) || !r.Get(entry.stamp) || !r.Get(faces))
            return {};
        for (std::uint32_t k = 0; k < faces; ++k) {
            FaceInfo face;
            if (!GetFace(r, path, face))
                return {};
            entry.faces.push_back(std::move(face));
        }
        store[path] = std::move(entry);
    }
    return r.AtEnd() ? store : std::map<std::string, StoredFile>{};
}

// Written beside the old store and renamed over it, so a reader never sees half a store.
void WriteStore(const std::string& storePath, const std::map<std::string, StoredFile>& store) {
    Writer w;
    w.Put(kMagic);
    w.Put(static_cast<std::uint32_t>(store.size()));
    for (const auto& [path, entry] : store) {
        w.PutString(path);
        w.Put(entry.stamp);
        w.Put(static_cast<std::uint32_t>(entry.faces.size()));
        for (const FaceInfo& face : entry.faces)
            PutFace(w, face);
    }
    // The name stays in the store's folder, so rename works within one file system, and the
    // process id keeps two programs from writing into the same temporary file.
    const std::string temporary = storePath + "." + std::to_string(getpid()) + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string& bytes = w.Bytes();
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. An error leaves done
    // short, which fails the check below and leaves the old store in place.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = close(fd) == 0 && done == bytes.size();
    if (!ok || std::rename(temporary.c_str(), storePath.c_str()) != 0)
        unlink(temporary.c_str());
}

}  // namespace

FaceScanResult ScanFontFiles(const std::vector<std::string>& files, const std::string& storePath) {
    FaceScanResult result;
    std::map<std::string, StoredFile> store = storePath.empty() ? std::map<std::string, StoredFile>{} : ReadStore(storePath);
    std::map<std::string, StoredFile> kept;
    bool changed = false;
    for (const std::string& path : files) {
        if (kept.count(path)) {
            // Listed twice (a collection's faces come one by one): its faces are already in.
            continue;
        }
        FileStamp stamp;
        if (!StampOf(path, stamp))
            continue;
        auto stored = store.find(path);
        if (stored != store.end() && stored->second.stamp == stamp) {
            kept[path] = std::move(stored->second);
        } else {
            // The stamp was taken before the file is mapped. If the file is replaced in between,
            // the entry holds the older stamp and the next run scans it again.
            StoredFile entry{stamp, {}};
            if (auto bytes = FontBytes::Map(path))
                entry.faces = ScanFaces(FaceSource{path, 0, {}}, bytes->Data());
            ++result.scanned;
            changed = true;
            kept[path] = std::move(entry);
        }
        for (const FaceInfo& face : kept[path].faces)
            result.faces.push_back(face);
    }
    // Files gone from the list leave the store too.
    changed = changed || kept.size() != store.size();
    // When nothing was scanned, kept is a subset of store, so equal sizes mean equal contents.
    // Entries moved out above still count in store.size(): 3 stored and 2 kept is a change.
    if (changed && !storePath.empty())
        WriteStore(storePath, kept);
    return result;
}

std::string FaceStorePath() {
    const std::u16string folder = PrivateCacheFolderW(u"fonts");
    if (folder.empty())
        return {};
    // Each world has its own store, since a write keeps just the files of the current list and a
    // shared store would lose the other world's entries at every switch.
    const char* leaf = CurrentFontWorld() == FontWorld::System ? "system-faces" : "headless-faces";
    return nls::Utf16ToBytes(CP_UTF8, folder) + leaf;
}

}  // namespace platform::fonts
