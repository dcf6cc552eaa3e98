#pragma once
// Reading the updater's ".cache" files: Boost's text archive, except that a string can be no
// longer than the bytes its input holds, so a damaged length is refused rather than allocated.

#include <cstddef>
#include <istream>
#include <string>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
// The archive's template code, instantiated for this archive type.
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/basic_text_iprimitive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>

namespace vq {

class CacheIArchive : public boost::archive::text_iarchive_impl<CacheIArchive> {
    friend class boost::archive::detail::interface_iarchive<CacheIArchive>;
    friend class boost::archive::load_access;

  public:
    // Reads the archive header from `in`, which holds at most `inputSize` bytes. Throws
    // boost::archive::archive_exception for a bad header or a string longer than the input.
    CacheIArchive(std::istream& in, std::size_t inputSize)
        : boost::archive::text_iarchive_impl<CacheIArchive>(in, 0), m_inputSize(inputSize) {
        init();
    }

  protected:
    using boost::archive::text_iarchive_impl<CacheIArchive>::load;
    void load(std::string& s) {
        std::size_t size = 0;
        *this->This() >> size;
        if (size > m_inputSize) {
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        }
        is.get();  // the separating space
        s.resize(size);
        if (size > 0) is.read(&s[0], static_cast<std::streamsize>(size));
    }

  private:
    std::size_t m_inputSize;
};

}  // namespace vq
