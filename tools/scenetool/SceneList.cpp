/*
 * Prints a scene file's object table and the revision of each object's record without loading the
 * objects. Lister walks the stream strictly in file order, since each read starts where the last
 * one ended, and the scene revision read first decides which fields follow. The first failure
 * prints one message and ends the walk, leaving the lines already printed.
 */
#include "SceneList.h"
#include "obj/DirLoader.h"
#include "utl/BinStreamOps.h"
#include "utl/ChunkStream.h"
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string cls;
    std::string name;
};

class Lister {
public:
    Lister(const char *file, FILE *err) : mStream(file, ChunkStream::kRead, 0x10000, true, true), mFile(file), mErr(err) {}

    bool Run(FILE *out) {
        if (mStream.Fail()) return Error("could not open");
        int rev;
        if (!Int(rev)) return false;
        fprintf(out, "scene %s revision %d\n", mFile, rev);
        if (rev < 7 || rev > DirLoader::kRev) return Error("unknown scene revision");
        std::string dirClass = rev >= 13 ? "" : "(default)";
        if (rev >= 14) {
            std::string name;
            int tableSize, bytes;
            if (!Text(dirClass) || !Text(name) || !Int(tableSize) || !Int(bytes)) return false;
        } else if (rev == 13) {
            // The directory's record follows at once, without a separator.
            int dirRev;
            if (!Text(dirClass) || !Int(dirRev)) return false;
            fprintf(out, "directory %s record revision %d\n", dirClass.c_str(), dirRev);
            return Error("revision 13 files are listed up to their directory record only");
        }
        int count;
        if (!Int(count)) return false;
        // An entry holds at least two 4-byte string lengths, so a limit of 800 bytes allows no
        // more than 100 entries. Checking first keeps a corrupt count from sizing the vector.
        if (count < 0 || count > StreamReadLimit(mStream) / 8) return Error("bad object count");
        std::vector<Entry> entries(count);
        for (Entry &e : entries) {
            if (!Text(e.cls) || !Text(e.name)) return false;
            // Revision 7 has one more byte after each entry, which must be consumed to reach the
            // next.
            if (rev == 7) {
                char dropped;
                if (!Bytes(&dropped, 1)) return false;
            }
        }
        // The paths are not listed, but must be read to get to the records.
        if (rev < 17) {
            int paths;
            if (!Int(paths)) return false;
            if (paths < 0 || paths > StreamReadLimit(mStream) / 4) return Error("bad resource count");
            for (int i = 0; i < paths; i++) {
                std::string path;
                if (!Text(path)) return false;
            }
        }
        if (rev >= 14) {
            int dirRev;
            if (!Record(dirRev)) return false;
            fprintf(out, "directory %s record revision %d\n", dirClass.c_str(), dirRev);
        } else {
            fprintf(out, "directory %s without record\n", dirClass.c_str());
        }
        // Records carry no name here; they are matched to the table by order alone.
        for (const Entry &e : entries) {
            int objRev;
            if (!Record(objRev)) return false;
            fprintf(out, "%s %s revision %d\n", e.cls.c_str(), e.name.c_str(), objRev);
        }
        return true;
    }

private:
    // Returns false so that a check can report and fail in one expression.
    bool Error(const char *what) {
        fprintf(mErr, "%s: %s\n", mFile, what);
        return false;
    }
    // Eof can be true before the stream has ended, so it is asked again until there is data or
    // Ended says there will be none.
    bool Wait() {
        while (mStream.Eof()) {
            if (mStream.Ended()) return Error(mStream.Fail() ? "corrupt file" : "ends early");
        }
        return true;
    }
    bool Bytes(void *buf, int n) {
        if (!Wait()) return false;
        if (n > mStream.ChunkBytesLeft()) return Error("record crosses a chunk");
        mStream.Read(buf, n);
        return !mStream.Fail() || Error("corrupt file");
    }
    bool Int(int &v) {
        unsigned char b[4];
        if (!Bytes(b, 4)) return false;
        // Lowest byte first, whatever the host's order: 17 0 0 0 gives 17. Four bytes of 255 give
        // -1, which the count and length checks refuse.
        v = b[0] | b[1] << 8 | b[2] << 16 | (int)((unsigned)b[3] << 24);
        return true;
    }
    bool Text(std::string &s) {
        int len;
        if (!Int(len)) return false;
        if (len < 0 || len > 0x10000) return Error("bad string length");
        s.assign(len, 0);
        // An empty string must not reach Bytes, whose Wait would fail if the file ended right
        // after the length.
        return len == 0 || Bytes(&s[0], len);
    }
    // Every record starts with its revision and ends with the separator.
    bool Record(int &rev) {
        if (!Int(rev)) return false;
        // Only the revision is read from a record; ReadDead then moves past the rest to the
        // separator, where the next record starts.
        return ReadDead(mStream) || Error("record without separator");
    }

    ChunkStream mStream;
    // Borrowed, as is mErr: both must outlive the Lister.
    const char *mFile;
    FILE *mErr;
};

}

bool SceneList(const char *file, FILE *out, FILE *err) {
    Lister lister(file, err);
    return lister.Run(out);
}
