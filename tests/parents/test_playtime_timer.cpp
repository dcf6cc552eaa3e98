// The daily play-time limit's counting on a hand-driven clock: run and stop, the day change,
// background time, postponement and the run-out threshold.

#include <gtest/gtest.h>

#include "AppLifeListener.h"
#include "engine/Settings.h"
#include "test_playtime_fixture.h"

using vq::GameplayTimer;

namespace {

class PlaytimeClock : public PlaytimeFixture {
  protected:
    bool gl() const override { return false; }
};

TEST_F(PlaytimeClock, LimitOffCountsNothingButStillSeesANewDay) {
    vq::DataStorage::set("gameplayTimerCurrentVaule", 5000, true);
    GameplayTimer* t = timer();
    EXPECT_FALSE(t->isActive());
    t->run();
    EXPECT_FALSE(t->isRunning());
    advance(60000);
    t->stop();
    EXPECT_EQ(5000, stored("gameplayTimerCurrentVaule"));
    EXPECT_FALSE(t->checkTimeout("level", [] { ADD_FAILURE() << "leave"; }, nullptr));
    // A zero remaining time with the limit off is still no time-out.
    t->setTimer(false, 0);
    EXPECT_FALSE(t->checkTimeout("level", nullptr, nullptr));
    EXPECT_FALSE(t->isDialogOpened());
    // The next day the stored remaining time is reset to the chosen limit.
    ++g_day;
    EXPECT_EQ(0, t->getTime());
    EXPECT_EQ(0, stored("gameplayTimerCurrentVaule"));
    vq::DataStorage::set("gameplayTimerDefaultValue", 1800000, true);
    ++g_day;
    EXPECT_EQ(1800000, t->getTime());
    EXPECT_EQ(1800000, stored("gameplayTimerCurrentVaule"));
    EXPECT_EQ(g_day, stored("gameplayTimerCurrentDay"));
}

TEST_F(PlaytimeClock, CountsOnlyBetweenRunAndStop) {
    GameplayTimer* t = timer();
    t->setTimer(true, 600000);
    advance(5000);  // not timed yet
    t->run();
    advance(60000);
    EXPECT_EQ(540000, t->getTime());
    EXPECT_EQ(600000, stored("gameplayTimerCurrentVaule")) << "getTime stores nothing";
    t->stop();
    EXPECT_FALSE(t->isRunning());
    EXPECT_EQ(540000, stored("gameplayTimerCurrentVaule"));
    advance(100000);  // between levels
    t->stop();        // a second stop counts nothing
    EXPECT_EQ(540000, t->getTime());
    // A second run restarts the stopwatch: the time since the first run is dropped.
    t->run();
    advance(30000);
    t->run();
    advance(10000);
    t->stop();
    EXPECT_EQ(530000, stored("gameplayTimerCurrentVaule"));
}

TEST_F(PlaytimeClock, RemainingTimeMayGoBelowZeroButReadsAsZero) {
    GameplayTimer* t = timer();
    t->setTimer(true, 1000);
    t->run();
    advance(5000);
    EXPECT_EQ(0, t->getTime());
    t->stop();
    EXPECT_EQ(-4000, stored("gameplayTimerCurrentVaule"));
    EXPECT_EQ(-4000, t->getRemainingTime());
    EXPECT_EQ(0, t->getTime());
}

TEST_F(PlaytimeClock, StartUpReadsTheStoredDay) {
    struct Case {
        const char* what;
        bool storeDay;   // whether a day is stored at all (else the default 0)
        int storedDay;
        int today;
        int expected;
    } cases[] = {
        // Only the day of the year is kept, so the same date in a later year carries over too.
        {"same day of the year: the stored remaining time", true, 100, 100, 300000},
        {"another day: the chosen limit", true, 99, 100, 1200000},
        {"first run on 1 January: no day change", false, 0, 0, 300000},
        {"first run later in the year: a new day", false, 0, 45, 1200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vq::DataStorage::set("gameplayTimerDefaultValue", 1200000, true);
        vq::DataStorage::set("gameplayTimerCurrentVaule", 300000, true);
        vq::DataStorage::set("gameplayTimerActive", true, true);
        if (c.storeDay) {
            vq::DataStorage::set("gameplayTimerCurrentDay", c.storedDay, true);
        } else {
            engine::Settings::getInstance()->deleteValueForKey("gameplayTimerCurrentDay");
        }
        g_day = c.today;
        GameplayTimer::destroyInstance();
        EXPECT_TRUE(timer()->isActive());
        EXPECT_EQ(c.expected, timer()->getTime());
        EXPECT_EQ(c.today, stored("gameplayTimerCurrentDay", 0));
        // Construction writes nothing but the day.
        EXPECT_EQ(300000, stored("gameplayTimerCurrentVaule"));
    }
}

TEST_F(PlaytimeClock, FirstRunWithNothingStoredHasFifteenMinutes) {
    engine::Settings::getInstance()->deleteValueForKey("gameplayTimerCurrentDay");
    g_day = 0;
    GameplayTimer::destroyInstance();
    EXPECT_FALSE(timer()->isActive());
    EXPECT_EQ(900000, timer()->getTime());
    EXPECT_EQ(900000, GameplayTimer::getDefaultTime());
}

TEST_F(PlaytimeClock, ARunAcrossMidnightIsChargedFromItsStartAgainstTheNewDay) {
    GameplayTimer* t = timer();
    t->setTimer(true, 600000);
    t->run();
    advance(200000);
    EXPECT_EQ(400000, t->getTime());
    ++g_day;  // midnight
    advance(100000);
    EXPECT_EQ(600000, t->getTime()) << "the day change resets and stores";
    EXPECT_EQ(600000, stored("gameplayTimerCurrentVaule"));
    advance(50000);
    // The stopwatch was not restarted at midnight: all 350 s count against the new day.
    EXPECT_EQ(250000, t->getTime());
    t->stop();
    EXPECT_EQ(250000, stored("gameplayTimerCurrentVaule"));
}

TEST_F(PlaytimeClock, BackgroundTimeIsNotPlayTime) {
    GameplayTimer* t = timer();
    t->setTimer(true, 600000);
    t->run();
    advance(10000);
    vq::AppLifeController::enteredBackground();
    EXPECT_EQ(590000, stored("gameplayTimerCurrentVaule")) << "stored on the way out";
    EXPECT_TRUE(t->isRunning());
    advance(3600000);  // an hour away
    vq::AppLifeController::enteringForeground();
    advance(5000);
    EXPECT_EQ(585000, t->getTime());
    t->stop();
    EXPECT_EQ(585000, stored("gameplayTimerCurrentVaule"));
    // Not running: the background changes nothing.
    vq::AppLifeController::enteredBackground();
    advance(1000);
    vq::AppLifeController::enteringForeground();
    EXPECT_EQ(585000, stored("gameplayTimerCurrentVaule"));
}

TEST_F(PlaytimeClock, SetTimerAndPostponeKeepTheTiming) {
    GameplayTimer* t = timer();
    t->setTimer(true, 7200000);  // 120 minutes
    EXPECT_EQ(7200000, stored("gameplayTimerDefaultValue"));
    EXPECT_EQ(7200000, stored("gameplayTimerCurrentVaule"));
    EXPECT_TRUE(vq::DataStorage::get("gameplayTimerActive", true, false));
    t->run();
    advance(1000);
    t->postpone();
    EXPECT_TRUE(t->isRunning());
    EXPECT_EQ(900000, stored("gameplayTimerCurrentVaule")) << "15 minutes, not the chosen 120";
    EXPECT_EQ(7200000, GameplayTimer::getDefaultTime());
    t->setTimer(false, 1800000);
    EXPECT_TRUE(t->isRunning()) << "switching off leaves the running flag alone";
    EXPECT_FALSE(vq::DataStorage::get("gameplayTimerActive", true, true));
    t->stop();  // off: nothing charged
    EXPECT_EQ(1800000, stored("gameplayTimerCurrentVaule"));
}

TEST_F(PlaytimeClock, TimesOutOnlyWhenLessThanOneMillisecondIsLeft) {
    struct Case {
        int remaining;
        int64_t played;
        bool out;
    } cases[] = {{60000, 0, false}, {1, 0, false},    {0, 0, true},
                 {-500, 0, true},   {1000, 999, false}, {1000, 1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remaining << " ms left, " << c.played << " ms played");
        GameplayTimer::destroyInstance();
        GameplayTimer* t = timer();
        t->setTimer(true, c.remaining);
        t->run();
        advance(c.played);
        EXPECT_EQ(c.out, t->checkTimeout("Main Menu", nullptr, nullptr));
        EXPECT_EQ(c.out, t->isDialogOpened());
        EXPECT_EQ(!c.out, t->isRunning()) << "a time-out stops the timing";
        vq::DialogManager::getInstance()->closeAllDialogs();
    }
}

}  // namespace
