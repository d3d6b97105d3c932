#pragma once
// Frames the tools write as PNG files, read back as RGB for the tests that look at what was drawn.
#include <dirent.h>
#include <png.h>
#include <stdio.h>
#include <string>
#include <vector>

// An RGB picture; empty when its file does not read.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    const unsigned char *Px(int x, int y) const { return &rgb[(size_t)(y * w + x) * 3]; }
    std::vector<int> At(int x, int y) const {
        const unsigned char *p = Px(x, y);
        return {p[0], p[1], p[2]};
    }
};

inline Picture ReadPng(const std::string &path) {
    Picture pic;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pic;
    pic.w = (int)image.width;
    pic.h = (int)image.height;
    pic.rgb.swap(rgb);
    return pic;
}

// One pixel of a frame as red, green and blue; empty when the file does not read.
inline std::vector<int> PixelAt(const std::string &path, int x, int y) {
    Picture p = ReadPng(path);
    if (p.rgb.empty()) return {};
    return p.At(x, y);
}

// The highest N of the "frame_N.png" files a -video_out folder holds (0 when none): the run's
// last frame, as the files are named by the display's count, which runs ahead of the loop's.
inline int LastFrameNumber(const std::string &dir) {
    int last = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            int n = 0;
            if (sscanf(e->d_name, "frame_%d.png", &n) == 1 && n > last) last = n;
        }
        closedir(d);
    }
    return last;
}
