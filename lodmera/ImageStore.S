/* The module's five images, back to back in catalogue order, as read-only data. The files
 * come from the build tree's image directory through the assembler's include path; each is
 * checked against its catalogue size as it is assembled, so a wrong or truncated file fails
 * the build instead of shipping. The symbol is hidden: only the module itself reads the store. */
#include "lodmera/ImageSizes.h"

#define EMBED(file, expected)                              \
    9: .incbin file;                                       \
    .if (. - 9b) - (expected);                             \
    .error "embedded image has the wrong size";            \
    .endif

    .section .rodata.lodmera_images, "a", @progbits
    .balign 64
    .globl lodmera_image_store
    .hidden lodmera_image_store
    .type lodmera_image_store, @object
lodmera_image_store:
    EMBED("ZKS3_QVL050b2PB_512", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("ZKS3_QVL050b2PB_1024", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("BRZKS1_QVL049b2PB_512", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("BRZKS1_QVL049b2PB_1024", LODMERA_FIRMWARE_IMAGE_SIZE)
    EMBED("2_QV_54K_2263_BootISPTotal_Package_signed", LODMERA_BOOT_PACKAGE_SIZE)
    .size lodmera_image_store, . - lodmera_image_store

    /* No executable stack for the library that links this object. */
    .section .note.GNU-stack, "", @progbits
