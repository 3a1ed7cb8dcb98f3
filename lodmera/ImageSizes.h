/* Sizes of the module's images. Plain preprocessor definitions, because the assembler source
 * that embeds the images checks each one against them as it assembles. */
#ifndef LODMERA_IMAGE_SIZES_H
#define LODMERA_IMAGE_SIZES_H

#define LODMERA_FIRMWARE_IMAGE_SIZE 0x141400 /* 1,315,840 bytes */
#define LODMERA_BOOT_PACKAGE_SIZE 0x5C00     /* 23,552 bytes */

#endif
