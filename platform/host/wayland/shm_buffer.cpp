/*
 * Shares a picture's pixels with the compositor through a memory file that both map; Make replaces
 * any earlier buffer, and the compositor's release event clears busy.
 */
#include "host/wayland/shm_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace host {

const wl_buffer_listener ShmBuffer::kListener = {&ShmBuffer::Released};

// The data is the pointer Make registered, so the object must stay at its address while its buffer
// lives.
void ShmBuffer::Released(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; }

bool ShmBuffer::Make(wl_shm* shm, int width, int height, uint32_t format) {
  // Done first, so a Make that fails leaves the object empty.
  Destroy();
  // Four bytes a pixel, no padding: 100 x 50 gives a stride of 400 and 20000 bytes.
  const int stride = width * 4;
  const size_t bytes = static_cast<size_t>(stride) * height;
  int fd = memfd_create("tarnel-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  // The file keeps its size: the compositor maps it as it is now.
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory
  // The mapping outlives the descriptor, and libwayland queued its own duplicate with the pool
  // request.
  close(fd);
  wl_buffer_add_listener(buffer_, &kListener, this);
  bytes_ = bytes;
  busy = false;
  picture = BufferPicture{static_cast<uint32_t*>(pixels), width, height, {}, true};
  return true;
}

void ShmBuffer::Destroy() {
  if (buffer_) wl_buffer_destroy(buffer_);
  if (picture.pixels) munmap(picture.pixels, bytes_);
  buffer_ = nullptr;
  bytes_ = 0;
  picture = BufferPicture{};
  busy = false;
}

}  // namespace host
