/* The module's five images, back to back in catalogue order, as read-only data. The files
 * come from the build tree's image directory through the assembler's include path; each is
 * checked against its catalogue size as it is assembled, so a wrong or truncated file fails
 * the build instead of shipping. Only the module itself reads the store: in ELF the symbol is
 * hidden; a PE module exports only what its .def file lists, and COFF knows no symbol types,
 * sizes or stack notes. */
#include "lodmera/ImageSizes.h"

#define EMBED(file, expected)                              \
    9: .incbin file;                                       \
    .if (. - 9b) - (expected);                             \
    .error "embedded image has the wrong size";            \
    .endif

#ifdef _WIN32
    .section .rdata$lodmera_images, "dr"
#else
    .section .rodata.lodmera_images, "a", @progbits
#endif
    .balign 64
    .globl lodmera_image_store
#ifndef _WIN32
    .hidden lodmera_image_store
    .type lodmera_image_store, @object
#endif
lodmera_image_store:
    EMBED("ZKS3_QVL050b2PB_512", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("ZKS3_QVL050b2PB_1024", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("BRZKS1_QVL049b2PB_512", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("BRZKS1_QVL049b2PB_1024", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("2_QV_54K_2263_BootISPTotal_Package_signed", LODMERA_BOOT_PACKAGE_SIZE)
#ifndef _WIN32
    .size lodmera_image_store, . - lodmera_image_store

    /* No executable stack for the library that links this object. */
    .section .note.GNU-stack, "", @progbits
#endif
