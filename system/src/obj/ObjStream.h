#pragma once
// References in records are stored by name (a directory handle by its file's path) and turned
// back into objects by looking the names up in the owner's directory when read.
#include "obj/ObjList.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/BinStreamOps.h"
#include "utl/MakeString.h"
#include <type_traits>
#include <utility>

namespace ObjStream {

const int kNameSize = 128;
const int kPathSize = 256;

// The object of that name in the owner's directory and its subdirectories; null for an empty
// name or an owner outside any directory.
Orv::Object *FindRef(Orv::Object *owner, const char *name);
// "Couldn't find %s in %s", or "No dir to find %s" (debug configuration only).
void ReportMissing(Orv::Object *owner, const char *name);
const char *RefName(const Orv::Object *obj);

template <class H> BinStream &ReadHandle(BinStream &s, H &h) {
    typedef typename std::remove_pointer<decltype(h.Ptr())>::type T;
    char name[kNameSize];
    s.ReadString(name, sizeof(name));
    Orv::Object *found = FindRef(h.Owner(), name);
    T *obj = found ? Orv::RefCast<T>(found) : nullptr;
    h = obj;
    if (!obj && *name) ReportMissing(h.Owner(), name);
    return s;
}

// The record's own reader: operator>> where it has one, else its Load member.
template <class T, class = void> struct HasStreamRead : std::false_type {};
template <class T>
struct HasStreamRead<T, decltype(void(std::declval<BinStream &>() >> std::declval<T &>()))> : std::true_type {};
template <class T, class = void> struct HasStreamWrite : std::false_type {};
template <class T>
struct HasStreamWrite<T, decltype(void(std::declval<BinStream &>() << std::declval<const T &>()))> : std::true_type {};

template <class T> void ReadRecord(BinStream &s, T &rec, std::true_type) { s >> rec; }
template <class T> void ReadRecord(BinStream &s, T &rec, std::false_type) { rec.Load(s); }
template <class T> void ReadRecord(BinStream &s, T &rec) { ReadRecord(s, rec, HasStreamRead<T>()); }
template <class T> void WriteRecord(BinStream &s, const T &rec, std::true_type) { s << rec; }
template <class T> void WriteRecord(BinStream &s, const T &rec, std::false_type) { rec.Save(s); }
template <class T> void WriteRecord(BinStream &s, const T &rec) { WriteRecord(s, rec, HasStreamWrite<T>()); }

}

template <class T> BinStream &operator<<(BinStream &s, const ObjPtrBase<T> &f) {
    ORV_ASSERT(f.Owner());
    T *obj = f.Ptr();
    s << ObjStream::RefName(obj);
    return s;
}

template <class T> BinStream &operator>>(BinStream &s, ObjPtr<T> &f) { return ObjStream::ReadHandle(s, f); }
// Assigned directly: the owner's Replace is not asked.
template <class T> BinStream &operator>>(BinStream &s, ObjOwnerPtr<T> &f) { return ObjStream::ReadHandle(s, f); }

template <class T> BinStream &operator<<(BinStream &s, const ObjPtrList<T> &c) {
    ORV_ASSERT(c.Owner());
    s << c.size();
    for (auto it = c.begin(); it != c.end(); ++it) s << ObjStream::RefName(*it);
    return s;
}

template <class T> BinStream &operator>>(BinStream &s, ObjPtrList<T> &c) {
    c.clear();
    int n = ReadCount(s);
    Orv::Object *owner = c.Owner();
    for (int i = 0; i < n; i++) {
        ORV_ASSERT(owner);
        ORV_ASSERT(!owner || owner->Dir());
        char name[ObjStream::kNameSize];
        s.ReadString(name, sizeof(name));
        // Without a directory nothing can be found; the names are still read past.
        if (!owner || !owner->Dir()) continue;
        Orv::Object *found = ObjStream::FindRef(owner, name);
        T *obj = found ? Orv::RefCast<T>(found) : nullptr;
#ifdef ORV_DEBUG
        if (!obj && *name) {
            ObjStream::ReportMissing(owner, name);
            continue;
        }
#endif
        c.push_back(obj);
    }
    return s;
}

template <class T> BinStream &operator<<(BinStream &s, const ObjDirPtr<T> &p) {
    T *dir = p;
    const char *path = dir ? static_cast<ObjectDir *>(dir)->LoaderFile() : FilePath::sNull.c_str();
    s << (path && *path ? FileRelativePath(FilePath::sRoot.c_str(), path) : "");
    return s;
}

template <class T> BinStream &operator>>(BinStream &s, ObjDirPtr<T> &p) {
    char buf[ObjStream::kPathSize];
    s.ReadString(buf, sizeof(buf));
    FilePath path;
    path.Set(FilePath::sRoot.c_str(), buf);
    p.LoadFile(path, true);
    return s;
}

template <class T> BinStream &operator<<(BinStream &s, const ObjVector<T> &v) {
    s << (int)v.size();
    for (const T &rec : v) ObjStream::WriteRecord(s, rec);
    return s;
}

template <class T> BinStream &operator>>(BinStream &s, ObjVector<T> &v) {
    int n = ReadCount(s);
    v.Resize(n);
    for (T &rec : v) ObjStream::ReadRecord(s, rec);
    return s;
}

template <class T> BinStream &operator<<(BinStream &s, const ObjList<T> &l) {
    s << (int)l.size();
    for (const T &rec : l) ObjStream::WriteRecord(s, rec);
    return s;
}

template <class T> BinStream &operator>>(BinStream &s, ObjList<T> &l) {
    int n = ReadCount(s);
    l.Resize(n);
    for (T &rec : l) ObjStream::ReadRecord(s, rec);
    return s;
}
