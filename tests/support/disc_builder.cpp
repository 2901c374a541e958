/*
 * Builds a FAT image in two stages around one volume object. Calls that add files, directories,
 * labels or entries change the volume at once and throw if it refuses them. Calls that damage the
 * image are only queued, and build() replays the queue on a copy. Damage therefore shows up
 * neither in the cluster queries nor in files added later, and the same builder can be extended
 * and built again.
 */
#include "support/disc_builder.h"

#include <stdexcept>
#include <variant>

#include "fat_image.h"

namespace test {

namespace {

fat_image::FatLayout fat_layout_of(const DiscLayout& l) {
    fat_image::FatLayout f;
    f.bytes_per_sector = l.bytes_per_sector;
    f.sectors_per_track = l.sectors_per_track;
    f.heads = l.heads;
    f.total_sectors = l.total_sectors;
    f.sectors_per_cluster = l.sectors_per_cluster;
    f.fat_count = l.fat_count;
    f.sectors_per_fat = l.sectors_per_fat;
    f.root_entries = l.root_entries;
    f.reserved_sectors = l.reserved_sectors;
    f.media = l.media;
    f.fat16 = l.fat16;
    // The one field that is derived: media F8h gets drive 80h, and other media get 0.
    f.drive_number = l.media == 0xF8 ? 0x80 : 0x00;
    return f;
}

DiscLayout disc_layout_of(const fat_image::FatLayout& f) {
    DiscLayout l;
    l.bytes_per_sector = f.bytes_per_sector;
    l.sectors_per_track = f.sectors_per_track;
    l.heads = f.heads;
    // Narrowed to the 16-bit field of DiscLayout, so a layout passed here must have at most 65535
    // sectors.
    l.total_sectors = static_cast<uint16_t>(f.total_sectors);
    l.sectors_per_cluster = f.sectors_per_cluster;
    l.fat_count = f.fat_count;
    l.sectors_per_fat = f.sectors_per_fat;
    l.root_entries = f.root_entries;
    l.reserved_sectors = f.reserved_sectors;
    l.media = f.media;
    l.fat16 = f.fat16;
    return l;
}

struct FatOverride {
    uint16_t cluster, value;
};
// One type for both widths: `word` decides whether the high byte of `value` is written too.
struct BootOverride {
    uint16_t offset, value;
    bool word;
};
struct SizeOverride {
    size_t bytes;
};
using Override = std::variant<FatOverride, BootOverride, SizeOverride>;

}  // namespace

std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

struct DiscBuilder::Impl {
    fat_image::FatVolume volume;
    std::vector<Override> overrides;

    explicit Impl(const DiscLayout& layout) : volume(fat_layout_of(layout)) {}
    // The volume call is made while the argument is evaluated, so error() already describes that
    // call when the message is put together.
    void check(bool ok) const {
        if (!ok) throw std::invalid_argument("DiscBuilder: " + volume.error());
    }
};

DiscBuilder::DiscBuilder(const DiscLayout& layout)
    : layout_(layout), impl_(std::make_unique<Impl>(layout)) {
    // The volume settles the entry width, and layout() must report that width and not the one
    // asked for.
    layout_.fat16 = impl_->volume.fat16();
}

// A deep copy: volume and queued overrides are duplicated, so two builders can go separate ways
// from a common start.
DiscBuilder::DiscBuilder(const DiscBuilder& other)
    : layout_(other.layout_), impl_(std::make_unique<Impl>(*other.impl_)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
DiscBuilder::~DiscBuilder() = default;

// The preset passes through DiscLayout and back, so only the fields listed in the two converters
// survive, and the drive number is derived again from the media byte.
DiscBuilder DiscBuilder::floppy_360() {
    return DiscBuilder(disc_layout_of(fat_image::floppy_360_layout()));
}

DiscBuilder DiscBuilder::floppy_1440() {
    return DiscBuilder(disc_layout_of(fat_image::floppy_1440_layout()));
}

DiscBuilder DiscBuilder::fat16(uint16_t total_sectors, uint8_t sectors_per_cluster) {
    return DiscBuilder(
        disc_layout_of(fat_image::hard_disc_layout(total_sectors, sectors_per_cluster, 17, 4)));
}

DiscBuilder& DiscBuilder::directory(const std::string& path, std::vector<uint16_t> clusters) {
    impl_->check(impl_->volume.add_directory(path, clusters));
    return *this;
}

DiscBuilder& DiscBuilder::file(const std::string& path, const std::vector<uint8_t>& data,
                               std::vector<uint16_t> clusters) {
    impl_->check(impl_->volume.add_file(path, data, clusters));
    return *this;
}

DiscBuilder& DiscBuilder::volume_label(const std::string& label) {
    impl_->check(impl_->volume.set_volume_label(label));
    return *this;
}

DiscBuilder& DiscBuilder::deleted_entry(const std::string& directory_path,
                                        const std::string& name) {
    impl_->check(impl_->volume.delete_entry(directory_path, name));
    return *this;
}

DiscBuilder& DiscBuilder::raw_entry(const std::string& directory_path,
                                    const std::vector<uint8_t>& entry) {
    impl_->check(impl_->volume.add_raw_entry(directory_path, entry));
    return *this;
}

// Nothing is checked when queued, so a test can ask for a value that no proper chain would hold.
DiscBuilder& DiscBuilder::fat_entry(uint16_t cluster, uint16_t value) {
    impl_->overrides.push_back(FatOverride{cluster, value});
    return *this;
}

DiscBuilder& DiscBuilder::boot_byte(uint16_t offset, uint8_t value) {
    impl_->overrides.push_back(BootOverride{offset, value, false});
    return *this;
}

DiscBuilder& DiscBuilder::boot_word(uint16_t offset, uint16_t value) {
    impl_->overrides.push_back(BootOverride{offset, value, true});
    return *this;
}

DiscBuilder& DiscBuilder::image_size(size_t bytes) {
    impl_->overrides.push_back(SizeOverride{bytes});
    return *this;
}

// 0 stands for an unknown path as well as for an empty chain; it cannot be mistaken for a data
// cluster, since those start at 2.
uint16_t DiscBuilder::first_cluster(const std::string& path) const {
    const fat_image::Node* node = impl_->volume.find(path);
    return node && !node->chain.empty() ? node->chain[0] : 0;
}

std::vector<uint16_t> DiscBuilder::clusters(const std::string& path) const {
    const fat_image::Node* node = impl_->volume.find(path);
    return node ? node->chain : std::vector<uint16_t>{};
}

uint16_t DiscBuilder::first_fat_sector() const {
    return impl_->volume.first_fat_sector();
}
uint16_t DiscBuilder::root_sector() const {
    return impl_->volume.root_sector();
}
uint16_t DiscBuilder::first_data_sector() const {
    return impl_->volume.first_data_sector();
}
uint16_t DiscBuilder::cluster_limit() const {
    return impl_->volume.cluster_limit();
}

std::vector<uint8_t> DiscBuilder::build() const {
    fat_image::FatVolume volume = impl_->volume;
    // Replayed in the order of the calls, so a later override of the same field wins. After
    // image_size(256) a boot_byte(510, ...) is skipped, while a later image_size(512) would add
    // zeros there.
    for (const Override& o : impl_->overrides) {
        if (const auto* f = std::get_if<FatOverride>(&o)) {
            volume.set_fat(f->cluster, f->value);
        } else if (const auto* b = std::get_if<BootOverride>(&o)) {
            std::vector<uint8_t>& bytes = volume.bytes();
            if (b->offset < bytes.size()) bytes[b->offset] = b->value & 0xFF;
            // Low byte first: 2880 is 0B40h, stored as 40 0B. Each half has its own bounds check,
            // so a word at the last byte of the image writes its low half only.
            if (b->word && b->offset + 1u < bytes.size()) bytes[b->offset + 1] = b->value >> 8;
        } else {
            volume.bytes().resize(std::get<SizeOverride>(o).bytes, 0);
        }
    }
    // bytes() gives a reference into the local volume; without the move the whole image would be
    // copied.
    return std::move(volume.bytes());
}

}  // namespace test
