#include "platform/x11/x11_shared_image.h"

#include "platform/x11/x11_error_trap.h"

#include <X11/Xutil.h>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace norix::x11 {

std::unique_ptr<SharedImage> SharedImage::create(Display* display, Visual* visual, int depth, int32_t width,
                                                 int32_t height)
{
    // Our pixels are little-endian words; a server of the other byte order would read them swapped.
    if (width < 1 || height < 1 || !XShmQueryExtension(display) || ImageByteOrder(display) != LSBFirst)
        return nullptr;
    std::unique_ptr<SharedImage> shared(new SharedImage(display));
    return shared->attach(visual, depth, width, height) ? std::move(shared) : nullptr;
}

SharedImage::SharedImage(Display* display) : display_(display), completionType_(XShmGetEventBase(display) + ShmCompletion)
{
}

// The image keeps a pointer to segment_: it must be the member, which never moves.
bool SharedImage::attach(Visual* visual, int depth, int32_t width, int32_t height)
{
    image_ = XShmCreateImage(display_, visual, unsigned(depth), ZPixmap, nullptr, &segment_, unsigned(width),
                             unsigned(height));
    if (!image_ || image_->bits_per_pixel != 32 || image_->bytes_per_line != width * 4)
        return false;
    segment_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
    if (segment_.shmid < 0)
        return false;
    void* memory = shmat(segment_.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(segment_.shmid, IPC_RMID, nullptr);
        return false;
    }
    segment_.shmaddr = image_->data = static_cast<char*>(memory);
    segment_.readOnly = False;
    const uint64_t errorsBefore = errorsOn(display_);
    attached_ = XShmAttach(display_, &segment_);
    XSync(display_, False);
    attached_ = attached_ && errorsOn(display_) == errorsBefore;
    shmctl(segment_.shmid, IPC_RMID, nullptr); // gone once both sides let go of it
    view_ = {width, height, int64_t(image_->bytes_per_line), reinterpret_cast<uint32_t*>(memory)};
    return attached_;
}

SharedImage::~SharedImage()
{
    if (attached_) {
        waitUntilRead();
        XShmDetach(display_, &segment_);
        XSync(display_, False);
    }
    if (image_) {
        image_->data = nullptr; // the segment's memory, let go of below
        XDestroyImage(image_);
    }
    if (segment_.shmaddr)
        shmdt(segment_.shmaddr);
}

void SharedImage::put(::Window window, GC gc, const IntRect& rect)
{
    XShmPutImage(display_, window, gc, image_, rect.minX, rect.minY, rect.minX, rect.minY, unsigned(rect.width()),
                 unsigned(rect.height()), True);
    ++unread_;
}

bool SharedImage::isCompletion(const XEvent& event) const
{
    return event.type == completionType_ &&
           reinterpret_cast<const XShmCompletionEvent&>(event).shmseg == segment_.shmseg;
}

bool SharedImage::takeCompletion(const XEvent& event)
{
    if (!isCompletion(event))
        return false;
    if (unread_ > 0)
        --unread_;
    return true;
}

void SharedImage::waitUntilRead()
{
    // Usually the completions came long ago with the window's other events. Otherwise a round
    // trip: once the server answers, it has handled every put (a put into a window that is gone
    // sends no completion, so none is waited for), and their completions are dropped.
    if (unread_ == 0)
        return;
    XSync(display_, False);
    auto matches = [](Display*, XEvent* event, XPointer self) -> Bool {
        return reinterpret_cast<const SharedImage*>(self)->isCompletion(*event);
    };
    XEvent event;
    while (XCheckIfEvent(display_, &event, matches, reinterpret_cast<XPointer>(this)))
        ;
    unread_ = 0;
}

} // namespace norix::x11
