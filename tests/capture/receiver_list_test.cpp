/*
 * Tests ListReceivers, which scans a device folder and a sysfs folder for infrared receivers and
 * names each one from sysfs, and ReceiverLabel, which joins a receiver's path and name.
 * FakeDeviceTree builds both folders inside a temporary folder out of empty device nodes, text
 * attribute files and directory symlinks laid out as sysfs has them. The tests pass its paths in
 * place of the real /dev and /sys.
 */
#include "platform/receiver_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../model/temp_folder.h"

namespace zembrix::platform {
namespace {

namespace fs = std::filesystem;

// A small /dev and /sys as the kernel lays them out for the receivers in question.
class FakeDeviceTree {
  public:
    // Some of these nodes must not be listed: lirc1 has no protocols file, ttyS1 is of type 0,
    // ttyUSB7 has no sysfs entry and null is not a receiver.
    FakeDeviceTree() {
        for (const char* node :
             {"lirc0", "lirc1", "ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS10", "null", "ttyUSB7"})
            Write("dev/" + std::string(node), "");
        // A USB eHome receiver (rc0) and a transmitter-only GPIO device (rc1, no protocols).
        Write("sys/devices/usb1/1-3/1-3:1.0/rc/rc0/protocols", "[nec] rc-6\n");
        // Only rc0 gets a protocols file; its uevent supplies the DEV_NAME and DRV_NAME that make
        // up the expected name.
        Write("sys/devices/usb1/1-3/1-3:1.0/rc/rc0/uevent",
              "NAME=rc-rc6-mce\nDRV_NAME=mceusb\nDEV_NAME=Media Center Ed. eHome Infrared Remote "
              "Transceiver\n");
        // rc1 has a uevent but no protocols file, which keeps lirc1 out of the list.
        Write("sys/devices/platform/gpio-ir-tx/rc/rc1/uevent", "DRV_NAME=gpio-ir-tx\n");
        Link("sys/class/lirc/lirc0/device", "sys/devices/usb1/1-3/1-3:1.0/rc/rc0");
        Link("sys/class/lirc/lirc1/device", "sys/devices/platform/gpio-ir-tx/rc/rc1");
        // An FTDI adapter and a CDC ACM device: the product name sits on the USB device above.
        Write("sys/devices/usb1/1-1/product", "FT232R USB UART\n");
        // The ftdi_sio driver link sits on the ttyUSB0 directory itself, while the product file is
        // two levels up on the USB device.
        fs::create_directories(Path("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0"));
        fs::create_directories(Path("sys/bus/usb-serial/drivers/ftdi_sio"));
        Link("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0/driver", "sys/bus/usb-serial/drivers/ftdi_sio");
        Link("sys/class/tty/ttyUSB0/device", "sys/devices/usb1/1-1/1-1:1.0/ttyUSB0");
        Write("sys/devices/usb1/1-2/product", "Arduino Uno\n");
        fs::create_directories(Path("sys/devices/usb1/1-2/1-2:1.0"));
        fs::create_directories(Path("sys/bus/usb/drivers/cdc_acm"));
        // For ttyACM0 the driver link is on the interface directory and the product file one level
        // up, a different depth from ttyUSB0.
        Link("sys/devices/usb1/1-2/1-2:1.0/driver", "sys/bus/usb/drivers/cdc_acm");
        Link("sys/class/tty/ttyACM0/device", "sys/devices/usb1/1-2/1-2:1.0");
        // ttyS0 and ttyS10 have a UART; ttyS1 is a placeholder (type 0). ttyUSB7 has no sysfs entry.
        fs::create_directories(Path("sys/devices/platform/serial8250"));
        fs::create_directories(Path("sys/bus/platform/drivers/serial8250"));
        Link("sys/devices/platform/serial8250/driver", "sys/bus/platform/drivers/serial8250");
        for (const char* port : {"ttyS0", "ttyS1", "ttyS10"}) {
            // Type 0 marks ttyS1 as the placeholder; ttyS0 and ttyS10 get a nonzero type.
            Write("sys/class/tty/" + std::string(port) + "/type",
                  std::string(port) == "ttyS1" ? "0\n" : "4\n");
            Link("sys/class/tty/" + std::string(port) + "/device", "sys/devices/platform/serial8250");
        }
    }

    // Maps a path inside the fake tree to its full path in the temporary folder; the tests take
    // dev and sys from here.
    std::string Path(const std::string& relative) const { return folder_.File(relative); }

  private:
    // Creates any missing parent folders first, then writes text as the whole file; an empty text
    // makes an empty device node.
    void Write(const std::string& relative, const std::string& text) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        std::ofstream(Path(relative)) << text;
    }
    // Creates missing parent folders, then makes relative a directory symlink to the full path of
    // target, the way sysfs links class entries to device folders.
    void Link(const std::string& relative, const std::string& target) const {
        fs::create_directories(fs::path(Path(relative)).parent_path());
        fs::create_directory_symlink(Path(target), Path(relative));
    }

    zembrix::testing::TempFolder folder_;
};

TEST(ReceiverListTest, ListsTheReceiversPresentWithTheirNamesFromSysfs) {
    FakeDeviceTree tree;
    const std::string dev = tree.Path("dev");
    // The expected order is by name, so ttyACM0 comes before ttyS0 and ttyS10 follows ttyS0. Each
    // name is the product or device name followed by the driver in brackets, and serial8250 ports
    // get the fixed text serial port.
    const std::vector<ReceiverInfo> expected = {
        {dev + "/lirc0", "Media Center Ed. eHome Infrared Remote Transceiver (mceusb)"},
        {dev + "/ttyACM0", "Arduino Uno (cdc_acm)"},
        {dev + "/ttyS0", "serial port (serial8250)"},
        {dev + "/ttyS10", "serial port (serial8250)"},
        {dev + "/ttyUSB0", "FT232R USB UART (ftdi_sio)"},
    };
    EXPECT_EQ(ListReceivers(dev, tree.Path("sys")), expected);
    // The label is the node path, a spaced dash, then the name.
    EXPECT_EQ(ReceiverLabel(expected[4]), dev + "/ttyUSB0 - FT232R USB UART (ftdi_sio)");
}

TEST(ReceiverListTest, MissingFoldersListNothing) {
    zembrix::testing::TempFolder folder;
    // Neither folder exists, and the result is an empty list rather than a failure.
    EXPECT_TRUE(ListReceivers(folder.File("no-dev"), folder.File("no-sys")).empty());
}

}  // namespace
}  // namespace zembrix::platform
