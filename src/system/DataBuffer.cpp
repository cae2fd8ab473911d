/*
 * Owns one malloc block, reused while requests fit its capacity and replaced when they do not.
 */
#include "system/DataBuffer.h"

#include "system/Exception.h"

#include <cstdlib>

namespace System {

DataBuffer::~DataBuffer()
{
    std::free(data_);
}

void DataBuffer::allocMemory(uint32_t size)
{
    if (size <= capacity_) {
        size_ = size;
        return;
    }
    std::free(data_);
    data_ = nullptr;
    // Cleared before malloc, so a throw leaves an empty buffer and no dangling pointer.
    size_ = capacity_ = 0;
    data_ = static_cast<uint8_t*>(std::malloc(size));
    if (!data_)
        throw makeErrorCodeException("System::DataBuffer::allocMemory", 14);
    size_ = capacity_ = size;
}

} // namespace System
