#pragma once

#include <string_view>

#include <sys/mman.h>

/** Address space for a huge body that is never touched: only its size matters to a sender that
    refuses it, and a sender that does read it reads zero pages.
*/
struct UntouchedBytes
{
    explicit UntouchedBytes (size_t sizeToMap)
        : size (sizeToMap),
          data (::mmap (nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    ~UntouchedBytes()
    {
        if (data != MAP_FAILED)
            ::munmap (data, size);
    }
    UntouchedBytes (const UntouchedBytes&) = delete;
    UntouchedBytes& operator= (const UntouchedBytes&) = delete;

    bool isValid() const { return data != MAP_FAILED; }
    std::string_view view (size_t length) const { return {static_cast<const char*> (data), length}; }

    size_t size;
    void* data;
};
