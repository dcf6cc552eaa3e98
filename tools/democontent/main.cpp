// Writes the demo content into the folder given as the only argument.

#include <cstdio>
#include <string>

#include "DemoContent.h"
#include "BandLevelContent.h"
#include "IntroContent.h"
#include "Levels12Content.h"
#include "Levels3467Content.h"
#include "Levels5Content.h"
#include "Levels8910Content.h"
#include "LoginContent.h"
#include "MenuContent.h"
#include "PlaytimeContent.h"
#include "RunnerContent.h"
#include "RunnerCourseContent.h"
#include "RunnerMusicContent.h"
#include "RunnerStageContent.h"
#include "SettingsContent.h"
#include "ShareContent.h"
#include "ShellContent.h"
#include "StoryContent.h"
#include "UpdaterContent.h"
#include "WebContent.h"
#include "WidgetContent.h"

// Exit status is 0 when every writer succeeded, 1 when one failed and 2 for a wrong number of
// arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ASSETS_FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    using Writer = bool (*)(const std::string&, std::string&);
    // The writers share one signature, so they can sit in a table and run in the order listed. A
    // new content module needs its include above and an entry here, or its content is not written.
    const Writer writers[] = {democontent::writeAll,           democontent::writeWidgetContent,
                              democontent::writeShellContent,  democontent::writeMenuContent,
                              democontent::writeBandLevelContent, democontent::writeStoryContent,
                              democontent::writeSettingsContent, democontent::writePlaytimeContent,
                              democontent::writeUpdaterContent,  democontent::writeLevels12Content,
                              democontent::writeLevels5Content,  democontent::writeLevels3467Content,
                              democontent::writeWebContent,
                              democontent::writeIntroContent,    democontent::writeLoginContent,
                              democontent::writeShareContent,    democontent::writeRunnerContent,
                              democontent::writeLevels8910Content,
                              democontent::writeRunnerMusicContent, democontent::writeRunnerStageContent,
                              democontent::writeRunnerCourseContent};
    bool ok = true;
    // Once a writer has failed, `ok &&` keeps the later ones from being called, though the loop
    // itself runs on. `error` therefore still holds the reason given by the writer that failed.
    // Files written before that point stay in the folder.
    for (Writer write : writers) ok = ok && write(argv[1], error);
    if (!ok) {
        std::fprintf(stderr, "democontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
