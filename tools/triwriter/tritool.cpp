// tritool render FILE OUT.png [SCALE]: draws the ".tri" file FILE headless (1366 x 768, the shape's
//     origin at the centre) and writes the frame to OUT.png.
// tritool seeds DIR: writes a few valid ".tri" files as fuzz seeds into DIR.
// Exit status 0 on success, 1 on a failure (reported on stderr), 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ZIRPlayer/Render/GLP/EffectSources.h"
#include "effects/TriSprite.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "testing/TestDriver.h"
#include "tools/triwriter/TriWriter.h"

namespace {

// Returns the status for bad usage, so callers can write `return usage()`.
int usage() {
    std::fprintf(stderr, "usage: tritool render FILE OUT.png [SCALE] | tritool seeds DIR\n");
    return 2;
}

// The three shapes differ in what they fill in: default settings, an angle with a changed first
// colour, and two textures with different channel counts. `dir` must exist already, as save() only
// opens files.
int seeds(const std::string& dir) {
    triwriter::Shape plain = triwriter::rectangle(0, 0, 40, 20);
    triwriter::Shape gradient = triwriter::rectangle(-10, -10, 30, 10);
    gradient.angle = 0.3f;
    gradient.color1[1] = 0;
    triwriter::Shape textured = triwriter::rectangle(0, 0, 8, 8);
    textured.angle = 1;
    textured.texture1.width = textured.texture1.height = 2;
    // The byte count must match the texture's size: 2 x 2 pixels with the default 4 channels make
    // 16 bytes, and 1 x 2 with 3 channels make 6 below.
    textured.texture1.pixels.assign(16, 128);
    textured.texture2.width = 1;
    textured.texture2.height = 2;
    textured.texture2.channels = 3;
    textured.texture2.pixels.assign(6, 64);
    const std::pair<const char*, const triwriter::Shape*> files[] = {
        {"plain.tri", &plain}, {"gradient.tri", &gradient}, {"textured.tri", &textured}};
    for (const auto& f : files) {
        const std::string path = dir + "/" + f.first;
        if (!triwriter::save(path, triwriter::write(*f.second))) {
            std::fprintf(stderr, "tritool: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

// Works in a temporary asset folder that holds just the effect shaders, and removes it after
// drawing.
int render(const std::string& file, const std::string& out, float scale) {
    // mkdtemp() writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/tritool-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::fprintf(stderr, "tritool: cannot make a temporary folder\n");
        return 1;
    }
    const std::string root = tmpl;
    std::string error;
    if (!ZIR::GLP::writeEffectGLP(root, &error)) {
        std::fprintf(stderr, "tritool: %s\n", error.c_str());
        return 1;
    }
    // Stays 1 until the screenshot has been written, so the failure branches below only need to
    // print their message.
    int status = 1;
    {
        // The driver lives in this inner block so that it is destroyed before its asset folder is
        // deleted.
        engine::testing::TestDriver::Options options;
        options.gl = true;
        engine::testing::TestDriver driver(options);
        if (!driver.hasGL()) {
            std::fprintf(stderr, "tritool: no headless GL context\n");
        } else {
            engine::FileUtils::getInstance()->setAssetRoot(root);
            engine::Scene* scene = engine::Scene::create();
            driver.runScene(scene);
            char absolute[4096];
            std::string path = file;
            // The asset root now points at the temporary folder, so a relative path is tied to the
            // working directory: "a.tri" in /work becomes "/work/a.tri". If getcwd() fails, the
            // path is used as given.
            if (!path.empty() && path[0] != '/' && ::getcwd(absolute, sizeof(absolute))) path = std::string(absolute) + "/" + file;
            TriSprite* shape = TriSprite::create(path, scale);
            if (!shape) {
                std::fprintf(stderr, "tritool: %s cannot be read\n", file.c_str());
            } else {
                // Half of 1366 x 768, which puts the shape's origin at the centre of the picture.
                shape->setPosition(engine::Vec2(683, 384));
                scene->addChild(shape);
                driver.step(2);
                if (driver.screenshot(out)) status = 0;
                else std::fprintf(stderr, "tritool: cannot write %s\n", out.c_str());
            }
            // Must run while the driver, and with it the GL context, still exists; it is reached
            // even when the shape could not be read.
            TriSprite::releasePrograms();
        }
    }
    std::error_code ec;
    // The error_code form doesn't throw, and `ec` is ignored: a folder that can't be removed
    // doesn't change the result.
    std::filesystem::remove_all(root, ec);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "seeds" && argc == 3) return seeds(argv[2]);
    if (command == "render" && (argc == 4 || argc == 5)) {
        const float scale = argc == 5 ? std::strtof(argv[4], nullptr) : 1.0f;
        // Written as a negation so that NaN is refused too; text that isn't a number comes back
        // from strtof() as 0 and ends here as well.
        if (!(scale > 0)) return usage();
        return render(argv[2], argv[3], scale);
    }
    return usage();
}
