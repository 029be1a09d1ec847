// Real LEDs from the page: the USB LED module (an Arduino Uno or Nano with pelimora's firmware,
// or with StandardFirmata as block-programming tools leave it) or a micro:bit with MicroPython
// over Web Serial, and our firmware
// put on a board from the page. The protocols are the C++
// ones compiled to WebAssembly (serial.js, loaded at the first use); this file carries their
// bytes and their time over a SerialPort, and tells the person at the page what happens.
// Nothing here ever holds up the program: the board only follows the LEDs it shows.

// The firmware's line speed, and the boot loaders': optiboot (Unos, newer Nanos), then
// ATmegaBOOT (older Nanos and their copies).
const kFirmwareBaud = 115200;
const kBootLoaderBauds = [115200, 57600];
// How long a board has to say hello after the reset that opening its port gives: its boot loader
// waits for about a second first.
const kHelloMs = 3000;
// How long StandardFirmata has to report its version once the port is opened again at its speed
// (a reset too): the boot loader's second, then about two seconds of its blinking.
const kFirmataReportMs = 6000;
// How long leaving waits for its last bytes to be written before the port is closed.
const kLeaveMs = 250;
// avrdude's reset for these boards: DTR and RTS down, then up, which pulses RESET.
const kResetLowMs = 250;
const kResetSettleMs = 50;

// The Unos' own USB interfaces, then the USB serial chips on Nanos: the person picks the port,
// so offering those is safe.
// The micro:bit's USB interface (DAPLink): its port is talked to as MicroPython.
const kMicrobit = { usbVendorId: 0x0d28, usbProductId: 0x0204 };
const isMicrobit = (port) => {
  const info = port.getInfo?.() || {};
  return info.usbVendorId === kMicrobit.usbVendorId && info.usbProductId === kMicrobit.usbProductId;
};
// How often leaving looks whether a micro:bit has been left as it was found.
const kLeaveLookMs = 20;

export const portFilters = [
  { usbVendorId: 0x2341, usbProductId: 0x0043 },
  { usbVendorId: 0x2341, usbProductId: 0x0001 },
  { usbVendorId: 0x2a03, usbProductId: 0x0043 },
  { usbVendorId: 0x2341, usbProductId: 0x0243 },
  { usbVendorId: 0x1a86, usbProductId: 0x7523 },  // CH340
  { usbVendorId: 0x0403, usbProductId: 0x6001 },  // FTDI
  { usbVendorId: 0x10c4, usbProductId: 0xea60 },  // CP210x
  kMicrobit,
];

const texts = {
  insecure: 'Les LED réelles demandent la page en https (ou sur localhost) : ouvrez-la ainsi ' +
            'dans Chrome ou Edge ; ici, la carte à l\'écran montre les LED.',
  fromFile: 'Les LED réelles ne marchent pas dans une page ouverte depuis le disque : ouvrez ' +
            'la page à son adresse https (ou sur localhost) dans Chrome ou Edge ; ici, la carte à ' +
            'l\'écran montre les LED.',
  noSerial: 'Ce navigateur ne parle pas aux cartes USB (Web Serial) : ouvrez la page dans ' +
            'Chrome ou Edge sur un ordinateur ou un Chromebook, ou utilisez pelimora sous Linux ; ' +
            'ici, la carte à l\'écran montre les LED.',
  opening: 'Connexion à la carte…',
  connected: (version) => `LED branchées : la carte montre les LED (programme des LED version ${version}).`,
  firmata: (firmware) => `LED branchées : la carte ${firmware} montre les LED sur ses broches D2 à D9.`,
  restarted: (firmware) => `La carte ${firmware} a redémarré : elle montre de nouveau les LED.`,
  noHello: 'La carte ne répond ni comme une carte des LED de pelimora ni comme une carte ' +
           'StandardFirmata : installez-lui le programme des LED avec « Installer le programme ' +
           'des LED sur la carte ».',
  otherFirmata: 'Cette carte a une version de Firmata que cette page ne connaît pas (elle parle ' +
                'Firmata 2) : remettez-lui StandardFirmata, ou installez-lui le programme des ' +
                'LED avec « Installer le programme des LED sur la carte ».',
  oldFirmware: 'Cette carte a une autre version du programme des LED : installez celle de cette ' +
               'page avec « Installer le programme des LED sur la carte ».',
  busy: 'Le port de la carte est pris par un autre onglet ou un autre programme : fermez-le, ' +
        'puis réessayez.',
  unplugged: 'La carte des LED est débranchée : rebranchez-la, elle sera reprise toute seule. ' +
             'La carte à l\'écran continue de montrer les LED.',
  microbit: 'LED branchées : le micro:bit montre les LED sur son afficheur (MicroPython), les bits ' +
            '7 à 4 sur la deuxième ligne, 3 à 0 sur la quatrième.',
  noMicroPython: 'Ce micro:bit ne répond pas comme MicroPython : pour y mettre MicroPython, copiez ' +
                 'un fichier .hex de MicroPython sur son disque MICROBIT, puis rebranchez-le. La ' +
                 'carte à l\'écran continue de montrer les LED.',
  silent: 'La carte des LED ne répond plus : vérifiez son câble. La carte à l\'écran continue ' +
          'de montrer les LED.',
  resetting: 'Remise à zéro de la carte…',
  writing: (done, total) => `Installation du programme des LED : page ${done} sur ${total}…`,
  verifying: (done, total) => `Vérification du programme des LED : page ${done} sur ${total}…`,
  installed: 'Programme des LED installé et vérifié.',
  noBootLoader: 'La carte ne répond pas à son chargeur de démarrage : vérifiez que c\'est une ' +
                'Arduino Uno ou Nano, appuyez sur son bouton RESET, puis réessayez. Rien n\'a été ' +
                'écrit sur la carte.',
  wrongBoard: (signature) => `Cette carte n'est pas une Arduino Uno ou Nano (ATmega328P) : elle ` +
                             `répond ${signature} au lieu de 1E 95 0F. Rien n'a été écrit sur la carte.`,
  mismatch: 'Le programme relu sur la carte ne correspond pas à celui écrit : réessayez ; si ' +
            'cela recommence, la mémoire de la carte est peut-être usée.',
  lostSync: 'La carte a cessé de répondre pendant l\'installation : elle n\'a peut-être qu\'une ' +
            'partie du programme des LED ; vérifiez son câble, puis réessayez.',
  failed: (reason) => `La carte n'a pas pu être utilisée : ${reason}`,
};

// Why this page cannot reach a serial port, or null when it can.
export function webSerialAbsence() {
  // pelimora.html from disk carries no serial.js, which a browser would not load from disk.
  if (location.protocol === 'file:') return texts.fromFile;
  if (!window.isSecureContext) return texts.insecure;
  if (!('serial' in navigator)) return texts.noSerial;
  return null;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A port opened at one speed: its bytes go to onBytes as they come; writes go in order and never
// wait; onLost is called once when the port fails (unplugged, taken away) unless it was closed.
class PortLink {
  static async open(port, baudRate) {
    await port.open({ baudRate });
    return new PortLink(port);
  }

  constructor(port) {
    this.port = port;
    this.onBytes = () => {};
    this.onLost = () => {};
    this.closing = false;
    this.written = Promise.resolve();
    this.writer = port.writable.getWriter();
    this.reader = port.readable.getReader();
    this.#read();
  }

  async #read() {
    try {
      for (;;) {
        const { value, done } = await this.reader.read();
        if (done) break;
        this.onBytes(value);
      }
    } catch { /* the port failed: told below */ }
    if (!this.closing) this.onLost();
  }

  send(bytes) {
    this.written = this.writer.write(bytes).catch(() => {});
  }

  // Waits, a bounded time, until what was sent has been written.
  drain() {
    return Promise.race([this.written, pause(kLeaveMs)]);
  }

  setSignals(signals) {
    return this.port.setSignals(signals);
  }

  // Pulses RESET through DTR and RTS.
  async reset() {
    await this.setSignals({ dataTerminalReady: false, requestToSend: false });
    await pause(kResetLowMs);
    await this.setSignals({ dataTerminalReady: true, requestToSend: true });
    await pause(kResetSettleMs);
  }

  async close() {
    this.closing = true;
    await this.reader.cancel().catch(() => {});
    this.reader.releaseLock();
    await this.writer.abort().catch(() => {});
    this.writer.releaseLock();
    await this.port.close().catch(() => {});
  }
}

// The C++ machines in WebAssembly, each over a PortLink: the bytes that come, and a timer for
// the next deadline that the machine names; changed() after each step.
class Machines {
  #wasm = null;
  #sinks = new Map();
  #nextSink = 1;

  async load() {
    if (!this.#wasm) {
      const { default: create } = await import('./serial.js');
      this.#wasm = await create();
      this.#wasm.pelimoraLinkSend = (sink, bytes) => this.#sinks.get(sink)?.(bytes);
    }
    return this;
  }

  // make(wasm, sink, nowMs) creates the machine and returns its handle. machine.relink(link)
  // moves it to another link (the port opened again at another speed).
  #run(link, make, changed) {
    const wasm = this.#wasm;
    const sink = this.#nextSink++;
    let current = link;
    this.#sinks.set(sink, (bytes) => current.send(bytes));
    let timer = null;
    let handle = 0;
    let ended = false;
    const after = () => {
      if (ended) return;
      clearTimeout(timer);
      const deadline = wasm._pelimora_link_next_deadline(handle);
      if (deadline >= 0) {
        timer = setTimeout(() => {
          wasm._pelimora_link_advance(handle, performance.now());
          after();
        }, Math.max(0, deadline - performance.now()));
      }
      changed();
    };
    handle = make(wasm, sink, performance.now());
    const listen = (bytes) => {
      const at = wasm._malloc(bytes.length);
      wasm.HEAPU8.set(bytes, at);
      wasm._pelimora_link_received(handle, at, bytes.length, performance.now());
      wasm._free(at);
      after();
    };
    link.onBytes = listen;
    const machine = {
      handle,
      wasm,
      step: after,
      relink: (next) => {
        current.onBytes = () => {};
        current = next;
        next.onBytes = listen;
      },
      end: () => {
        ended = true;
        clearTimeout(timer);
        current.onBytes = () => {};
        this.#sinks.delete(sink);
        wasm._pelimora_link_delete(handle);
      },
    };
    queueMicrotask(after);
    return machine;
  }

  // A board's host side: our LED module's or StandardFirmata's, told apart by what it says, or a
  // micro:bit's.
  board(link, changed, { microbit }) {
    const make = microbit ? (wasm, sink, now) => wasm._pelimora_microbit_new(sink, now)
                          : (wasm, sink, now) => wasm._pelimora_board_new(sink, now);
    const machine = this.#run(link, make, changed);
    const { wasm, handle } = machine;
    Object.assign(machine, {
      show: (byte) => {
        wasm._pelimora_board_show(handle, byte, performance.now());
        machine.step();
      },
      state: () => wasm._pelimora_board_state(handle),
      firmata: () => wasm._pelimora_board_firmata(handle) === 1,
      firmware: () => wasm.UTF8ToString(wasm._pelimora_board_firmware(handle)),
      baud: () => wasm._pelimora_board_baud(handle),
      restarts: () => wasm._pelimora_board_restarts(handle),
      leave: () => {
        const sends = wasm._pelimora_board_leave(handle, performance.now()) === 1;
        machine.step();
        return sends;
      },
      settled: () => wasm._pelimora_board_settled(handle) === 1,
      leaveWait: () => wasm._pelimora_board_leave_wait(handle),
      microbit,
    });
    return machine;
  }

  // The boot loader's client, writing the firmware built into serial.js.
  flasher(link, changed) {
    const machine = this.#run(link, (wasm, sink, now) => wasm._pelimora_flasher_new(sink, now), changed);
    Object.assign(machine, {
      // [stage, pages done, pages in all]; see pelimora_flasher_stage.
      progress: () => [machine.wasm._pelimora_flasher_stage(machine.handle),
                       machine.wasm._pelimora_flasher_pages_done(machine.handle),
                       machine.wasm._pelimora_flasher_pages(machine.handle)],
      failure: () => machine.wasm._pelimora_flasher_failure(machine.handle),
      signature: () => machine.wasm._pelimora_flasher_signature(machine.handle),
    });
    return machine;
  }
}

// The states, stages and failures as serial_exports.cpp numbers them.
const LedState = { AwaitingHello: 0, Ready: 1, Silent: 2, Refused: 3 };
const Stage = { Syncing: 0, Checking: 1, Writing: 2, Verifying: 3, Leaving: 4, Done: 5, Failed: 6 };
const Failure = { None: 0, NoAnswer: 1, WrongBoard: 2, VerifyMismatch: 3, LostSync: 4 };

// The controls: "Brancher les LED", "Installer le programme des LED sur la carte", a line of
// status and a progress bar. One thing happens at a time: a connection or an installation.
export class LedSerial {
  #elements;
  #machines = new Machines();
  #leds = 0;
  #board = null;     // { port, link, machine, answering, restarts, firmware } once its firmware said hello
  #working = false;  // opening a port, waiting for a hello, or installing
  #lostPort = null;  // the board unplugged, to be taken back when it comes back

  // elements: { connect, install, status, progress }; the buttons stay hidden without Web Serial.
  constructor(elements) {
    this.#elements = elements;
  }

  // The LED byte that the program shows now.
  show(byte) {
    if (byte === this.#leds) return;
    this.#leds = byte;
    if (this.#board) this.#board.machine.show(byte);
  }

  async start() {
    const absence = webSerialAbsence();
    if (absence) {
      this.#say(absence);
      return;
    }
    const { connect, install } = this.#elements;
    connect.hidden = false;
    install.hidden = false;
    connect.onclick = () => this.#choose();
    install.onclick = () => this.#install();
    navigator.serial.addEventListener('connect', (event) => this.#plugged(event.target));
    navigator.serial.addEventListener('disconnect', (event) => {
      if (this.#board?.port === event.target) this.#lost(this.#board);
    });
    // Leaving the page puts a Firmata board back as it was found (its LED pins back to inputs).
    window.addEventListener('pagehide', () => this.#board?.machine.leave());
    // A board allowed on an earlier visit is taken again without a click.
    for (const port of await navigator.serial.getPorts()) {
      if (this.#board) break;
      await this.#take(port, { quiet: true });
    }
  }

  #say(text) {
    this.#elements.status.textContent = text;
  }

  #setWorking(working) {
    this.#working = working;
    this.#elements.connect.disabled = working;
    this.#elements.install.disabled = working;
  }

  async #ask() {
    try {
      return await navigator.serial.requestPort({ filters: portFilters });
    } catch {
      return null;  // the person closed the picker: nothing changes
    }
  }

  async #choose() {
    if (this.#working) return;
    const port = await this.#ask();
    if (!port || this.#board?.port === port) return;
    await this.#release();
    await this.#take(port, { quiet: false });
  }

  // Opens the port and keeps it once the firmware has said hello. quiet: a port tried without
  // being asked for (one allowed before) says nothing when no firmware of ours answers there.
  async #take(port, { quiet }) {
    if (this.#working) return;
    this.#setWorking(true);
    this.#say(texts.opening);
    let link = null;
    try {
      await this.#machines.load();
      link = await PortLink.open(port, kFirmwareBaud);
      const board = {
        port, link, machine: null, answering: true, restarts: 0, firmware: '', hello: null,
        timer: null, baud: kFirmwareBaud, microbit: isMicrobit(port),
      };
      const hello = new Promise((resolve) => { board.hello = resolve; });
      board.wait = (ms) => {
        clearTimeout(board.timer);
        board.timer = setTimeout(() => board.hello(LedState.AwaitingHello), ms);
      };
      board.machine = this.#machines.board(link, () => this.#changed(board),
                                           { microbit: board.microbit });
      link.onLost = () => this.#lost(board);
      board.wait(kHelloMs);
      const state = await hello;
      clearTimeout(board.timer);
      link = board.link;
      if (state !== LedState.Ready) {
        const refusal = board.machine.firmata() ? texts.otherFirmata : texts.oldFirmware;
        board.machine.end();
        await board.reopening;
        await board.link.close();
        if (this.#lostPort === port) return;  // the notice of the unplugged board stays
        if (state === LedState.Refused) this.#say(refusal);
        else if (quiet) this.#say('');
        else this.#say(board.microbit ? texts.noMicroPython : texts.noHello);
        return;
      }
      this.#board = board;
      this.#lostPort = null;
      board.machine.show(this.#leds);
      this.#say(this.#connectedText(board));
    } catch (error) {
      if (link) await link.close();
      this.#say(this.#errorText(error));
    } finally {
      this.#setWorking(false);
    }
  }

  #errorText(error) {
    // Chrome's answer to a port that another tab or program holds, or that this page opened.
    if (error?.name === 'NetworkError' || error?.name === 'InvalidStateError') return texts.busy;
    return texts.failed(error?.message || String(error));
  }

  #connectedText(board) {
    const firmware = board.machine.firmware();
    if (board.microbit) return texts.microbit;
    if (!board.machine.firmata()) return texts.connected(firmware);
    return board.restarts > 0 ? texts.restarted(firmware) : texts.firmata(firmware);
  }

  // The board's machine moved on: the speed it talks at, the hello that a board is waited for,
  // then whether it answers and whether it restarted.
  #changed(board) {
    const state = board.machine.state();
    if (board.machine.baud() !== board.baud) this.#reopen(board);
    if (this.#board !== board) {
      // A micro:bit's machine gives up by itself on one where MicroPython does not answer.
      const givenUp = board.microbit && state === LedState.Silent;
      if (state === LedState.Ready || state === LedState.Refused || givenUp) board.hello(state);
      return;
    }
    const answering = state !== LedState.Silent;
    const restarts = board.machine.restarts();
    // Firmata's name follows its version report.
    const firmware = board.machine.firmware();
    if (answering === board.answering && restarts === board.restarts &&
        firmware === board.firmware) return;
    board.answering = answering;
    board.restarts = restarts;
    board.firmware = firmware;
    this.#say(answering ? this.#connectedText(board) : texts.silent);
  }

  // The port opened again at the speed that the board's machine now talks at (no speed changes
  // on an open port): what the machine sends meanwhile waits, and StandardFirmata, which that
  // opening resets, is given the time to start and report.
  #reopen(board) {
    board.baud = board.machine.baud();
    const held = [];
    board.machine.relink({ send: (bytes) => held.push(bytes), onBytes: () => {} });
    board.wait(kFirmataReportMs);
    const old = board.link;
    board.reopening = (async () => {
      await old.close();
      try {
        const link = await PortLink.open(board.port, board.baud);
        link.onLost = () => this.#lost(board);
        board.link = link;
        board.machine.relink(link);
        for (const bytes of held) link.send(bytes);
      } catch {
        this.#lost(board);
      }
    })();
  }

  async #release() {
    const board = this.#board;
    if (!board) return;
    this.#board = null;
    // A Firmata board gets its LEDs off and its pins back to inputs first; a micro:bit has its
    // program stopped, its display darkened and a soft reset, which takes its answers.
    if (board.machine.leave()) {
      if (board.microbit) await this.#left(board);
      await board.link.drain();
    }
    board.machine.end();
    await board.link.close();
  }

  // Waits, as long as its machine allows, until the board has been left as it was found.
  async #left(board) {
    const end = performance.now() + board.machine.leaveWait();
    while (!board.machine.settled() && performance.now() < end) await pause(kLeaveLookMs);
  }

  // The board's port failed or went away: the on-screen board goes on alone until it is back.
  #lost(board) {
    this.#lostPort = board.port;
    this.#say(texts.unplugged);
    if (this.#board === board) {
      this.#release();
    } else {
      board.hello(null);
    }
  }

  // A board plugged back (or another allowed one) is taken when none is in use.
  #plugged(port) {
    if (this.#board || this.#working) return;
    this.#take(port, { quiet: this.#lostPort === null });
  }

  async #install() {
    if (this.#working) return;
    const port = this.#board?.port || await this.#ask();
    if (!port) return;
    const hadBoard = Boolean(this.#board);
    await this.#release();
    this.#setWorking(true);
    const { progress } = this.#elements;
    progress.value = 0;
    progress.hidden = false;
    let installed = false;
    try {
      await this.#machines.load();
      let outcome = null;
      for (const baud of kBootLoaderBauds) {
        outcome = await this.#flashAt(port, baud);
        if (outcome.failure !== Failure.NoAnswer) break;
      }
      installed = outcome.failure === Failure.None;
      this.#say(installed ? texts.installed : this.#failureText(outcome));
    } catch (error) {
      this.#say(this.#errorText(error));
    } finally {
      progress.hidden = !installed;
      this.#setWorking(false);
    }
    if (installed) {
      // The full bar stays while the new firmware starts and says hello.
      await this.#take(port, { quiet: false });
      progress.hidden = true;
    } else if (hadBoard) {
      // The board that was in use is taken again if its firmware still answers; the failure
      // stays told.
      const told = this.#elements.status.textContent;
      await this.#take(port, { quiet: true });
      this.#say(told);
    }
  }

  #failureText({ failure, signature }) {
    switch (failure) {
      case Failure.NoAnswer: return texts.noBootLoader;
      case Failure.WrongBoard:
        return texts.wrongBoard([16, 8, 0].map((shift) =>
          ((signature >> shift) & 0xFF).toString(16).toUpperCase().padStart(2, '0')).join(' '));
      case Failure.VerifyMismatch: return texts.mismatch;
      default: return texts.lostSync;
    }
  }

  // One try at one speed: the board reset into its boot loader, then the firmware written and
  // read back. Resolves to { failure, signature }.
  async #flashAt(port, baud) {
    const link = await PortLink.open(port, baud);
    try {
      this.#say(texts.resetting);
      await link.reset();
      return await new Promise((resolve) => {
        const machine = this.#machines.flasher(link, () => {
          const [stage, done, total] = machine.progress();
          this.#showProgress(stage, done, total);
          if (stage === Stage.Done || stage === Stage.Failed) {
            const outcome = { failure: machine.failure(), signature: machine.signature() };
            machine.end();
            resolve(outcome);
          }
        });
        link.onLost = () => {
          machine.end();
          resolve({ failure: Failure.LostSync, signature: -1 });
        };
      });
    } finally {
      await link.close();
    }
  }

  #showProgress(stage, done, total) {
    const { progress } = this.#elements;
    if (total === 0) return;
    // Writing is the first half of the bar, reading back the second.
    if (stage === Stage.Writing) {
      progress.value = done / total / 2;
      this.#say(texts.writing(done, total));
    } else if (stage === Stage.Verifying) {
      progress.value = 0.5 + done / total / 2;
      this.#say(texts.verifying(done, total));
    } else if (stage === Stage.Leaving || stage === Stage.Done) {
      progress.value = 1;
    }
  }
}
