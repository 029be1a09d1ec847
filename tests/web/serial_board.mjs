// The test's side of the page's serial ports: a simulated board (tests/serial/serial_bridge, a
// native program, or a micro:bit in QEMU through tests/microbit/microbit_bridge) behind the
// stand-in for navigator.serial (serial_stand_in.js), carried through
// a binding that the page calls. A test plugs and unplugs the board, chooses what the browser's
// port picker returns, and reads the board's LED pins.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export const bridgePath = process.env.PELIMORA_SERIAL_BRIDGE;
export const bootLoaderHex = process.env.PELIMORA_BOOT_LOADER_HEX ||
  '/usr/share/arduino/hardware/arduino/avr/bootloaders/optiboot/optiboot_atmega328.hex';
export const firmwareHex = process.env.PELIMORA_LED_FIRMWARE_HEX;
// StandardFirmata as block-programming tools leave it (fetched by scripts/install-deps --firmata),
// behind the Uno's optiboot.
export const standardFirmataHex = process.env.PELIMORA_STANDARD_FIRMATA_HEX;
// The micro:bit in QEMU, with Debian's MicroPython for the first micro:bit.
export const microbitBridgePath = process.env.PELIMORA_MICROBIT_BRIDGE;
export const microPythonHex = process.env.PELIMORA_MICROBIT_FIRMWARE ||
  '/usr/share/firmware-microbit-micropython/firmware.hex';
const standIn = new URL('./serial_stand_in.js', import.meta.url).pathname;

// A micro:bit's USB interface (DAPLink).
export const kMicrobit = { usbVendorId: 0x0d28, usbProductId: 0x0204 };

// A micro:bit's flash whose firmware never touches the serial line (a MakeCode program that does
// not use it, say): the reset vector points at a branch to itself.
function silentMicrobitImage() {
  const path = join(tmpdir(), `pelimora-silent-microbit-${process.pid}.bin`);
  writeFileSync(path, Buffer.from([0x00, 0x40, 0x00, 0x20, 0x09, 0x00, 0x00, 0x00, 0xFE, 0xE7]));
  return path;
}

// An Arduino Uno's USB interface.
const kUno = { usbVendorId: 0x2341, usbProductId: 0x0043 };

export class SimulatedDevice {
  // erased: the board has its boot loader only, as one that has never been flashed; silent: a
  // device that never answers (no board behind a USB serial chip); signature: a board of another
  // chip, whose boot loader (a script here) answers sync and its signature, and records the
  // commands it gets; firmata: StandardFirmata instead of our firmware;
  // microbit: a micro:bit in QEMU, 'micropython' or 'silent' (no MicroPython).
  constructor({ id = 'uno-1', info = kUno, erased = false, silent = false, signature = null,
                firmata = false, microbit = null } = {}) {
    this.id = id;
    this.info = microbit ? kMicrobit : info;
    this.pixels = 0;
    this.plugged = true;
    this.granted = false;
    this.open = false;
    this.busy = false;  // held by another program: opening it fails
    this.pins = 0;
    this.pinChanges = 0;
    this.opens = [];    // the baud rate of each opening
    this.waiters = [];
    this.queue = [];
    this.pendingRead = null;
    this.flashWanted = null;
    this.bridge = null;
    this.signature = signature;
    this.commands = [];
    this.command = [];
    if (silent || signature) return;
    const args = [bootLoaderHex, ...(erased ? [] : [firmata ? standardFirmataHex : firmwareHex])];
    const [program, programArgs] = microbit
      ? [microbitBridgePath, microbit === 'silent' ? [silentMicrobitImage(), 'raw'] : [microPythonHex]]
      : [bridgePath, args];
    this.bridge = spawn(program, programArgs, { stdio: ['pipe', 'pipe', 'inherit'] });
    createInterface({ input: this.bridge.stdout }).on('line', (line) => this.#heard(line));
  }

  get description() { return { id: this.id, info: this.info }; }

  #tell(line) { this.bridge?.stdin.write(`${line}\n`); }

  #heard(line) {
    const [what, value] = line.split(' ');
    if (what === 'bytes' && this.open) {
      this.queue.push(...Buffer.from(value, 'hex'));
      this.#answerRead();
    } else if (what === 'pixels') {
      this.pixels = Number(value);
      this.waiters = this.waiters.filter((waiter) => !waiter());
    } else if (what === 'pins') {
      this.pins = Number(value);
      ++this.pinChanges;
      this.waiters = this.waiters.filter((waiter) => !waiter());
    } else if (what === 'flash' && this.flashWanted) {
      this.flashWanted(Buffer.from(value, 'hex'));
      this.flashWanted = null;
    }
  }

  #answerRead() {
    if (!this.pendingRead) return;
    const resolve = this.pendingRead;
    this.pendingRead = null;
    if (!this.open) {
      resolve(null);
    } else {
      resolve(this.queue.splice(0));
    }
  }

  // Resolves once the LED pins show byte; rejects after timeout ms.
  waitForPins(byte, timeout = 10000) {
    return this.#waitFor(() => this.pins, byte, timeout, 'pins');
  }

  // Resolves once a micro:bit's display shows these pixels (bit 5y+x for the pixel (x, y));
  // rejects after timeout ms.
  waitForPixels(mask, timeout = 20000) {
    return this.#waitFor(() => this.pixels, mask, timeout, 'pixels');
  }

  #waitFor(read, wanted, timeout, what) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${what} ${read()}, not ${wanted}`)), timeout);
      const done = () => {
        if (read() !== wanted) return false;
        clearTimeout(timer);
        resolve();
        return true;
      };
      if (!done()) this.waiters.push(done);
    });
  }

  // The whole flash, read back from the simulated chip.
  flash() {
    return new Promise((resolve) => {
      this.flashWanted = resolve;
      this.#tell('flash');
    });
  }

  // What the stand-in asks of this device's port.
  serve(operation, args) {
    switch (operation) {
      case 'open':
        if (!this.plugged || this.busy || this.open) return false;
        this.open = true;
        this.queue = [];
        this.opens.push(args[0]);
        this.#tell(`baud ${args[0]}`);
        this.#tell('dtr 1');
        return true;
      case 'read':
        if (!this.open) return null;
        if (this.queue.length > 0) return this.queue.splice(0);
        return new Promise((resolve) => { this.pendingRead = resolve; });
      case 'cancel':
        this.#answerRead();
        return true;
      case 'write':
        if (!this.open) return false;
        if (this.signature) this.#bootLoader(args[0]);
        this.#tell(`bytes ${Buffer.from(args[0]).toString('hex')}`);
        return true;
      case 'signals':
        if (!this.open) return false;
        if (args[0].dataTerminalReady !== undefined) this.#tell(`dtr ${args[0].dataTerminalReady ? 1 : 0}`);
        return true;
      case 'close':
        this.close();
        return true;
      case 'forget':
        this.granted = false;
        return true;
    }
    throw new Error(`the serial stand-in asked for ${operation}`);
  }

  // STK500 as a boot loader answers it, for the commands that carry no data.
  #bootLoader(bytes) {
    for (const byte of bytes) {
      this.command.push(byte);
      if (byte !== 0x20) continue;
      const [command] = this.command;
      this.command = [];
      this.commands.push(command);
      this.queue.push(0x14, ...(command === 0x75 ? this.signature : []), 0x10);
    }
    this.#answerRead();
  }

  // The port closed, by the page or by the browser as the page goes.
  close() {
    if (!this.open) return;
    this.open = false;
    this.#tell('dtr 0');
    this.#answerRead();
  }

  unplug(page) {
    this.plugged = false;
    this.close();
    this.#tell('unplug');
    return page.evaluate((device) => window.__pelimoraSerialEvent('disconnect', device), this.description);
  }

  plug(page) {
    this.plugged = true;
    this.#tell('plug');
    return page.evaluate((device) => window.__pelimoraSerialEvent('connect', device), this.description);
  }

  // The board's CPU stops (its port stays), then goes on.
  hang() { this.#tell('hang'); }
  resume() { this.#tell('go'); }

  stop() {
    this.bridge?.stdin.end();
  }
}

// Puts the stand-in into every page of the browser context. devices: the machine's boards;
// picker.choose(filters) is what the port picker returns (a device, or null for a cancel).
export async function installSerial(context, devices, picker) {
  const byId = (id) => devices.find((device) => device.id === id);
  await context.exposeBinding('__pelimoraSerial', (source, operation, ...args) => {
    if (operation === 'granted') {
      return devices.filter((device) => device.granted && device.plugged).map((device) => device.description);
    }
    if (operation === 'request') {
      const device = picker.choose(args[0]);
      if (!device) return null;
      device.granted = true;
      return device.description;
    }
    return byId(args.shift()).serve(operation, args);
  });
  await context.addInitScript({ path: standIn });
  // A page that goes (a reload, another address) has its ports closed, as the browser does.
  const watch = (page) => page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) for (const device of devices) device.close();
  });
  context.pages().forEach(watch);
  context.on('page', watch);
}

// The picker of a browser: the first plugged device that a filter matches.
export const matchingPicker = (devices) => ({
  choose: (filters) => devices.find((device) => device.plugged && filters.some((filter) =>
    (filter.usbVendorId === undefined || filter.usbVendorId === device.info.usbVendorId) &&
    (filter.usbProductId === undefined || filter.usbProductId === device.info.usbProductId))) || null,
});
