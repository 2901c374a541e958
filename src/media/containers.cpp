// Which container a mapping names, and where it is opened: floppy formats
// through libdsk, emulator disc formats through qemu-nbd. A file whose first
// sector is a FAT boot sector or a partition table is a flat image and never
// goes through libdsk's probes.
#include "media/containers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "media/drives.h"
#include "media/dsk_container.h"
#include "media/nbd_disc.h"
#include "media/partition_table.h"
#include "state/boot_sector.h"

namespace pc {

namespace {

constexpr size_t probe_size = 512;

enum class Family { floppy, hard_disc };

struct ContainerType {
    const char* prefix;
    Family family;
    const char* driver;  // libdsk driver or qemu format
};

constexpr ContainerType container_types[] = {
    {"imd", Family::floppy, "imd"},           {"edsk", Family::floppy, "edsk"},
    {"dsk", Family::floppy, "dsk"},           {"tele", Family::floppy, "tele"},
    {"td0", Family::floppy, "tele"},          {"copyqm", Family::floppy, "copyqm"},
    {"apridisk", Family::floppy, "apridisk"}, {"ldbs", Family::floppy, "ldbs"},
    {"sap", Family::floppy, "sap"},           {"qrst", Family::floppy, "qrst"},
    {"ydsk", Family::floppy, "ydsk"},         {"jv3", Family::floppy, "jv3"},
    {"cfi", Family::floppy, "cfi"},           {"simh", Family::floppy, "simh"},
    {"myz80", Family::floppy, "myz80"},       {"nanowasp", Family::floppy, "nanowasp"},
    {"qcow2", Family::hard_disc, "qcow2"},    {"qcow", Family::hard_disc, "qcow"},
    {"vmdk", Family::hard_disc, "vmdk"},      {"vhd", Family::hard_disc, "vpc"},
    {"vhdx", Family::hard_disc, "vhdx"},      {"vdi", Family::hard_disc, "vdi"},
    {"qed", Family::hard_disc, "qed"},
};

const ContainerType* type_named(const std::string& prefix) {
    for (const ContainerType& t : container_types)
        if (prefix == t.prefix) return &t;
    return nullptr;
}

bool starts_with(const uint8_t* bytes, const char* magic) {
    return std::memcmp(bytes, magic, std::strlen(magic)) == 0;
}

// The emulator disc formats, by the signature each one opens with. A fixed
// VHD has its footer only at the end and is a flat image.
const char* qemu_format_of(const uint8_t* first) {
    if (starts_with(first, "QFI\xFB")) return first[7] == 1 ? "qcow" : "qcow2";
    if (starts_with(first, "KDMV") || starts_with(first, "# Disk DescriptorFile")) return "vmdk";
    if (starts_with(first, "conectix")) return "vpc";
    if (starts_with(first, "vhdxfile")) return "vhdx";
    if (starts_with(first, "QED")) return first[3] == 0 ? "qed" : nullptr;
    if (first[0x40] == 0x7F && first[0x41] == 0x10 && first[0x42] == 0xDA && first[0x43] == 0xBE)
        return "vdi";
    return nullptr;
}

bool read_first_bytes(const std::string& path, uint8_t* first) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = ::pread(fd, first, probe_size, 0);
    ::close(fd);
    return n > 0;
}

// The container type of a file by its contents; nullptr for a flat image.
const ContainerType* recognise(const std::string& path) {
    static uint8_t first[probe_size];
    std::memset(first, 0, sizeof first);
    if (!read_first_bytes(path, first)) return nullptr;
    if (is_fat_boot_sector(first) || is_master_boot_record(first)) return nullptr;
    if (const char* format = qemu_format_of(first)) {
        for (const ContainerType& t : container_types)
            if (t.family == Family::hard_disc && std::strcmp(t.driver, format) == 0) return &t;
    }
    const char* driver = dsk_container_type(first, probe_size);
    for (const ContainerType& t : container_types)
        if (driver != nullptr && t.family == Family::floppy && std::strcmp(driver, t.driver) == 0)
            return &t;
    return nullptr;
}

Medium open_of_family(const ContainerType& type, const DriveMapping& target, std::string& error) {
    Medium medium;
    medium.format = type.prefix;
    if (type.family == Family::floppy) {
        if (target.partition != 0) {
            error = target.path + " is a floppy container, so no partition can be chosen with @";
            return {};
        }
        medium.partitioned = false;
        medium.disc = open_dsk_container(target.path, type.driver, target.read_only, error);
    } else {
        medium.vhd_footer_possible = false;
        medium.disc = open_nbd_disc(target.path, type.driver, target.read_only, error);
    }
    return medium;
}

}  // namespace

bool take_container_prefix(std::string& path, std::string& type) {
    size_t colon = path.find(':');
    if (colon == std::string::npos || type_named(path.substr(0, colon)) == nullptr) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return false;  // the whole text names a file
    type = path.substr(0, colon);
    path.erase(0, colon + 1);
    return true;
}

bool is_container(const std::string& path) {
    return recognise(path) != nullptr;
}

Medium open_container(const DriveMapping& target, std::string& error) {
    const ContainerType* type =
        target.container.empty() ? recognise(target.path) : type_named(target.container);
    if (type == nullptr) return {};
    return open_of_family(*type, target, error);
}

}  // namespace pc
