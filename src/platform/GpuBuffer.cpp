/*
 * Owns one GL buffer whose size is fixed at creation and whose contents can be rewritten from the
 * start.
 */
#include "platform/GpuBuffer.h"

#include "platform/GpuDevice.h"

#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Platform {

GpuBuffer::GpuBuffer(GpuDevice& device, const void* data, std::size_t size) : device_(device), size_(size)
{
    GpuDevice::Lock lock(device_);
    glCreateBuffers(1, &name_);
    // Storage of at least one byte: GL refuses an empty buffer.
    glNamedBufferStorage(name_, static_cast<GLsizeiptr>(std::max<std::size_t>(size, 1)), data, GL_DYNAMIC_STORAGE_BIT);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // The destructor does not run when a constructor throws, so the name is deleted here.
        glDeleteBuffers(1, &name_);
        throw std::runtime_error(fmt::format("glNamedBufferStorage() failed (GL error 0x{:04X}).", error));
    }
}

GpuBuffer::~GpuBuffer()
{
    GpuDevice::Lock lock(device_);
    glDeleteBuffers(1, &name_);
}

void GpuBuffer::update(const void* data, std::size_t size)
{
    if (size == 0)
        return;
    GpuDevice::Lock lock(device_);
    // Longer input is cut to size_, since GL rejects a range past the end.
    glNamedBufferSubData(name_, 0, static_cast<GLsizeiptr>(std::min(size, size_)), data);
}

} // namespace Platform
