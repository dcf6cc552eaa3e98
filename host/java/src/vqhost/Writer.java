package vqhost;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.ExecutionException;

/**
 * Appends text to files on one daemon thread, so callers on the game's frame never wait for the
 * disk. Lines reach each file in the order they were queued.
 */
final class Writer {
    private static final ExecutorService worker = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "vqhost-writer");
        t.setDaemon(true);
        return t;
    });

    private Writer() {}

    static void append(Path file, String text) {
        worker.execute(() -> {
            try {
                Path parent = file.toAbsolutePath().getParent();
                if (parent != null) Files.createDirectories(parent);
                Files.write(file, text.getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE,
                        StandardOpenOption.APPEND, StandardOpenOption.WRITE);
            } catch (IOException | RuntimeException e) {
                HostState.log("cannot write " + file + ": " + e);
            }
        });
    }

    static void flush() {
        Future<?> done = worker.submit(() -> {});
        try {
            done.get();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (ExecutionException e) {
            HostState.log("flush failed: " + e);
        }
    }
}
