// The screen-cleaning mode: every screen goes black and takes no notice of touches or keys, so the
// user can wipe the display and keyboard. The shell supplies the windows; tests count the starts.
#pragma once

namespace kiv {

class ScreenCleaner {
public:
    virtual ~ScreenCleaner() = default;
    // Returns at once; the mode ends by itself (Escape held, or long without input).
    virtual void start() = 0;
};

class NoScreenCleaner final : public ScreenCleaner {
public:
    void start() override {}
};

class FakeScreenCleaner final : public ScreenCleaner {
public:
    void start() override { ++starts; }
    int starts = 0;
};

}  // namespace kiv
