// A stand-in for the browser's navigator.serial, put into the page before its own scripts
// (addInitScript). Its ports are the test's: every call goes to the binding
// __pelimoraSerial(operation, ...) that the test exposes, which carries the bytes to a simulated
// board. The test sends the connect and disconnect events through __pelimoraSerialEvent.
(() => {
  const call = (...args) => window.__pelimoraSerial(...args);
  const lost = () => new DOMException('The device has been lost.', 'NetworkError');

  // Web Serial's connect and disconnect events have the port as their target, also where they
  // reach navigator.serial.
  class PortEvent extends Event {
    constructor(type, port) {
      super(type, { bubbles: true });
      this.port = port;
    }
    get target() { return this.port; }
  }

  class SerialPort extends EventTarget {
    #id;
    #info;
    constructor(id, info) {
      super();
      this.#id = id;
      this.#info = info;
      this.readable = null;
      this.writable = null;
    }

    getInfo() { return { ...this.#info }; }

    async open({ baudRate } = {}) {
      if (!(baudRate > 0)) throw new TypeError('A baud rate is required.');
      if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
      if (!await call('open', this.#id, baudRate)) {
        throw new DOMException('Failed to open serial port.', 'NetworkError');
      }
      const id = this.#id;
      this.readable = new ReadableStream({
        async pull(controller) {
          const bytes = await call('read', id);
          if (bytes === null) controller.error(lost());
          else controller.enqueue(Uint8Array.from(bytes));
        },
        cancel: () => call('cancel', id),
      });
      this.writable = new WritableStream({
        async write(chunk) {
          if (!await call('write', id, Array.from(chunk))) throw lost();
        },
      });
    }

    async setSignals(signals) {
      if (!this.readable) throw new DOMException('The port is closed.', 'InvalidStateError');
      if (!await call('signals', this.#id, signals)) throw lost();
    }

    async close() {
      if (this.readable?.locked || this.writable?.locked) {
        throw new TypeError('Cannot close a locked stream');
      }
      this.readable = null;
      this.writable = null;
      await call('close', this.#id);
    }

    async forget() { await call('forget', this.#id); }
  }

  const ports = new Map();
  const portOf = ({ id, info }) => {
    if (!ports.has(id)) ports.set(id, new SerialPort(id, info));
    return ports.get(id);
  };

  class Serial extends EventTarget {
    async getPorts() { return (await call('granted')).map(portOf); }

    async requestPort({ filters = [] } = {}) {
      const chosen = await call('request', filters);
      if (!chosen) throw new DOMException('No port selected by the user.', 'NotFoundError');
      return portOf(chosen);
    }
  }
  const serial = new Serial();

  window.__pelimoraSerialEvent = (type, device) => {
    const port = portOf(device);
    if (type === 'disconnect') {
      // A port unplugged is a new object when it comes back, as in the browser.
      ports.delete(device.id);
    }
    port.dispatchEvent(new PortEvent(type, port));
    serial.dispatchEvent(new PortEvent(type, port));
  };
  Object.defineProperty(Navigator.prototype, 'serial', { get: () => serial, configurable: true });
})();
