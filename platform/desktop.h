#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/layers.h"

// The desktop's objects as plain models with real state. Everything here is used on the main
// thread only. The backend linked into the program shows them on screen and feeds user input
// back through the same objects (choosing a menu item, moving a slider), so the system cannot
// tell a test from a person.
namespace platform {

// The process's argument vector, as the entry point received it.
const std::vector<std::string>& processArguments();
void setProcessArguments(int argc, char** argv);

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    virtual void applicationWillTerminate() = 0;
};

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

class Application {
public:
    static Application& sharedApplication();

    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    const std::shared_ptr<ApplicationDelegate>& delegate() const { return delegate_; }
    // Tells the delegate that launching has finished, then dispatches events until the backend's
    // loop ends, which it does not in normal operation.
    void run();
    ActivationPolicy activationPolicy() const { return policy_; }
    void setActivationPolicy(ActivationPolicy policy);
    // Tells the delegate the application will terminate, then ends the process with status 0.
    void terminate();

private:
    Application() = default;
    std::shared_ptr<ApplicationDelegate> delegate_;
    ActivationPolicy policy_ = ActivationPolicy::regular;
};

inline constexpr const char* applicationDidChangeScreenParametersNotification =
    "NSApplicationDidChangeScreenParametersNotification";

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();
    // Observers stay until the process exits.
    void addObserver(std::string name, std::function<void()> handler);
    // Delivers to every observer of `name`, on the main thread.
    void post(const std::string& name);
    void removeAllObservers() { observers_.clear(); }

private:
    struct Entry {
        std::string name;
        std::function<void()> handler;
    };
    std::vector<Entry> observers_;
};

// Base of the models a backend mirrors: any change calls every change handler, in the order they
// were added.
class Observable {
public:
    // Keeps its handler hearing changes until it is destroyed or reset; the model may go first.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription() { reset(); }
        void reset();

    private:
        friend class Observable;
        struct Handler;
        using Handlers = std::vector<std::shared_ptr<Handler>>;
        Subscription(std::weak_ptr<Handlers> handlers, std::shared_ptr<Handler> handler)
            : handlers_(std::move(handlers)), handler_(std::move(handler)) {}

        std::weak_ptr<Handlers> handlers_;
        std::shared_ptr<Handler> handler_;
    };

    Observable() = default;
    // A copy has handlers of its own: none.
    Observable(const Observable&) {}
    Observable& operator=(const Observable&) { return *this; }
    virtual ~Observable() = default;

    [[nodiscard]] Subscription addChangeHandler(std::function<void()> handler);

protected:
    void changed() const;

private:
    // Made with the first handler.
    std::shared_ptr<Subscription::Handlers> handlers_;
};

// A bitmap image (premultiplied BGRA pixels), or one of the platform's system symbols.
class Image : public Observable {
public:
    // Null when the file is missing or is not an image this platform can decode.
    static std::shared_ptr<Image> initWithContentsOfFile(const std::string& path);
    // Null when the platform has no symbol of that name.
    static std::shared_ptr<Image> imageWithSystemSymbolName(
        const std::string& name, const std::string& accessibilityDescription);

    Image(int pixelWidth, int pixelHeight, std::vector<std::uint8_t> bgraPixels);

    Size size() const { return size_; }
    void setSize(Size size);
    bool isTemplate() const { return template_; }
    void setTemplate(bool isTemplate);
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Set for system symbols only.
    const std::string& symbolName() const { return symbolName_; }
    const std::string& accessibilityDescription() const { return accessibilityDescription_; }
    void setSymbol(std::string name, std::string accessibilityDescription);

private:
    int pixelWidth_;
    int pixelHeight_;
    std::vector<std::uint8_t> pixels_;
    Size size_;
    bool template_ = false;
    std::string symbolName_;
    std::string accessibilityDescription_;
};

// An archive that views could be decoded from. The platform offers decoding to every view class;
// a view that cannot be decoded refuses it.
class Coder {
public:
    virtual ~Coder() = default;
};

class View : public Observable, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Rect frame() const { return frame_; }
    // A change of size lays the view out.
    void setFrame(Rect frame);
    Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }
    void addSubview(std::shared_ptr<View> view);
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    bool wantsLayer() const { return layer_ != nullptr; }
    // Gives the view a backing layer; its tree's changes are reported as the view's changes.
    void setWantsLayer(bool wants);
    Layer* layer() const { return layer_.get(); }
    virtual void layout() {}
    virtual bool acceptsFirstResponder() const { return true; }

private:
    Rect frame_;
    std::vector<std::shared_ptr<View>> subviews_;
    // A subview's change is this view's change.
    std::vector<Subscription> subviewChanges_;
    std::shared_ptr<Layer> layer_;
};

class TextField : public View {
public:
    // A non-editable, non-selectable label.
    static std::shared_ptr<TextField> labelWithString(std::string text);
    TextField(std::string text, bool editable);
    const std::string& stringValue() const { return text_; }
    bool isEditable() const { return editable_; }

private:
    std::string text_;
    bool editable_;
};

class Slider : public View {
public:
    using Action = std::function<void(Slider& sender)>;
    static std::shared_ptr<Slider> sliderWithValue(double value, double minValue, double maxValue,
                                                   Action action);
    Slider(double value, double minValue, double maxValue, Action action);
    int intValue() const { return static_cast<int>(value_); }
    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    // What a user's drag does: the value is kept within the bounds, then the action is sent.
    void userMoved(double value);

private:
    double value_;
    double min_;
    double max_;
    Action action_;
};

class MenuItem : public Observable {
public:
    using Action = std::function<void(MenuItem& sender)>;
    static std::shared_ptr<MenuItem> initWithTitle(std::string title, Action action,
                                                   std::string keyEquivalent);
    static std::shared_ptr<MenuItem> separatorItem();
    // An item without title or action, to carry a view.
    MenuItem() = default;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    bool isSeparatorItem() const { return separator_; }
    const std::shared_ptr<View>& view() const { return view_; }
    void setView(std::shared_ptr<View> view);
    // What choosing the item does: nothing when it is disabled or has no action.
    void choose();

private:
    std::string title_;
    Action action_;
    std::string keyEquivalent_;
    bool enabled_ = true;
    bool separator_ = false;
    std::shared_ptr<View> view_;
};

class Menu : public Observable {
public:
    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool autoenables);
    void addItem(std::shared_ptr<MenuItem> item);
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

private:
    bool autoenables_ = true;
    std::vector<std::shared_ptr<MenuItem>> items_;
    // An item's change is the menu's change.
    std::vector<Subscription> itemChanges_;
};

class StatusBarButton : public Observable {
public:
    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

private:
    std::shared_ptr<Image> image_;
};

inline constexpr double statusItemVariableLength = -1;

class StatusItem : public Observable {
public:
    StatusItem(double length, bool hasButton);
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;
    double length() const { return length_; }
    // Absent when the platform cannot show the item.
    const std::shared_ptr<StatusBarButton>& button() const { return button_; }
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu);

private:
    double length_;
    std::shared_ptr<StatusBarButton> button_;
    std::shared_ptr<Menu> menu_;
    // The button's and the menu's changes are the item's changes.
    Subscription buttonChanges_;
    Subscription menuChanges_;
};

class StatusBar {
public:
    static StatusBar& systemStatusBar();
    std::shared_ptr<StatusItem> statusItemWithLength(double length);
};

inline constexpr Color clearColor{0, 0, 0, 0};

enum class BackingStoreType { retained = 0, nonretained = 1, buffered = 2 };

inline constexpr std::uint64_t windowStyleMaskBorderless = 0;
inline constexpr int screenSaverWindowLevel = 1000;
inline constexpr std::uint64_t windowCollectionBehaviorCanJoinAllSpaces = 1;
inline constexpr std::uint64_t windowCollectionBehaviorIgnoresCycle = 64;
inline constexpr std::uint64_t windowCollectionBehaviorFullScreenAuxiliary = 256;

class Window : public Observable {
public:
    Window(Rect contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame, bool display);
    std::uint64_t styleMask() const { return styleMask_; }
    BackingStoreType backingType() const { return backing_; }
    bool isDeferred() const { return defer_; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(Color color);
    bool hasShadow() const { return shadow_; }
    void setHasShadow(bool shadow);
    int level() const { return level_; }
    void setLevel(int level);
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores);
    std::uint64_t collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(std::uint64_t behavior);
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool released);
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // The view takes the window's content size and is laid out.
    void setContentView(std::shared_ptr<View> view);
    bool isVisible() const { return visible_; }
    // Shows the window in front even while another application is active.
    void orderFrontRegardless();
    void orderOut();

private:
    Rect frame_;
    std::uint64_t styleMask_;
    BackingStoreType backing_;
    bool defer_;
    bool opaque_ = true;
    Color background_{1, 1, 1, 1};
    bool shadow_ = true;
    int level_ = 0;
    bool ignoresMouse_ = false;
    std::uint64_t collectionBehavior_ = 0;
    bool releasedWhenClosed_ = true;
    std::shared_ptr<View> contentView_;
    // The content view's change is the window's change.
    Subscription contentViewChanges_;
    bool visible_ = false;
};

struct Screen {
    Rect frame;
    // The screen holding the window with keyboard focus, or none.
    static std::optional<Screen> mainScreen();
    // Every screen, possibly none; the first is the primary one.
    static std::vector<Screen> screens();
};

}  // namespace platform
