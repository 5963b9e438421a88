/*
 * Supplies the numbers needed to call Windows Runtime objects through raw vtables and to pass or
 * read their enumeration values. The slot namespace holds zero-based positions in an interface's
 * function table, and abi holds enumeration values in their 32-bit underlying type. The two tables
 * at the end pair the same constants with their names as text and take each number from the
 * constant itself, so a changed constant changes its row too. There is no state and no order of
 * calls. A wrong slot still compiles but lands in another method with other arguments, so
 * positions must match the platform's interfaces exactly.
 */
#pragma once
// Every vtable slot and enumeration value of the Windows Runtime interfaces the program calls,
// as recorded in winrt-abi.tsv next to this file:
//   slot::IGattCharacteristic::WriteValueWithOptionAsync == 17
//   abi::GattCommunicationStatus::AccessDenied == 3
// Generic interfaces carry their generic name (IVectorView, IAsyncOperation, ITypedEventHandler).
// A constant added here belongs in slotTable / enumTable too: the ABI test checks those rows.

#include <cstdint>

namespace tavo {

namespace slot {
namespace IUnknown {
// COM fixes these three positions for all interfaces, so they can be called through an interface
// pointer of whatever type. QueryInterface hands back a pointer that carries its own reference,
// which the caller must release.
inline constexpr int QueryInterface = 0;
// Returns the new reference count as an unsigned number, not an HRESULT, and so does Release.
// Passing either result to an HRESULT check would be meaningless.
inline constexpr int AddRef = 1;
// The object may be destroyed inside this call, so the pointer must not be used afterwards unless
// another reference is still held.
inline constexpr int Release = 2;
}  // namespace IUnknown
namespace IInspectable {
// IInspectable continues the IUnknown table, so its methods follow slots 0 to 2. An interface
// based on IInspectable therefore has 0 to 5 taken and starts its own methods at 6, while one
// based directly on IUnknown starts at 3. That is why most first methods below are 6 and a few are
// 3.
inline constexpr int GetIids = 3;
// Gives out an HSTRING that the caller owns and must delete, as string getters in the Windows
// Runtime do.
inline constexpr int GetRuntimeClassName = 4;
inline constexpr int GetTrustLevel = 5;
}  // namespace IInspectable
namespace IAsyncInfo {
// An asynchronous operation implements IAsyncInfo as a separate interface; its methods are not
// part of the IAsyncOperation table. Slot 7 is get_Status here but get_Completed there, so the
// operation must be queried for IAsyncInfo before these numbers apply.
inline constexpr int get_Id = 6;
// Writes an abi::AsyncStatus value. The HRESULT of the call itself says only whether the status
// could be read.
inline constexpr int get_Status = 7;
// Two HRESULTs are in play: the one returned by the getter, and the one it writes out, which is
// the reason the operation failed.
inline constexpr int get_ErrorCode = 8;
// A request, not a wait: the operation can still end as Completed or Error if it was already
// finishing, so the final status has to be read afterwards.
inline constexpr int Cancel = 9;
// Allowed once the operation has left Started. Closing a running operation is rejected as an
// illegal state change, so cancel and wait for the end first.
inline constexpr int Close = 10;
}  // namespace IAsyncInfo
namespace IAsyncOperation {
// The setter comes before the getter in this interface. A completion handler can be assigned once
// per operation, and a second assignment fails. If the operation has already finished, the handler
// is still called, possibly before put_Completed returns, so whatever the handler touches must be
// ready before this call.
inline constexpr int put_Completed = 6;
inline constexpr int get_Completed = 7;
// Valid after completion; calling it while the operation is Started fails. The type parameter of
// the operation decides what the out pointer must point to, for example an interface pointer or a
// 32-bit enumeration, but it does not move the slot.
inline constexpr int GetResults = 8;
}  // namespace IAsyncOperation
namespace AsyncOperationCompletedHandler {
// Delegates derive straight from IUnknown, without the three IInspectable methods, so Invoke
// follows Release directly. An implementation supplies a table of four entries, 0 to 3. Invoke
// receives the operation and its final AsyncStatus.
inline constexpr int Invoke = 3;
}  // namespace AsyncOperationCompletedHandler
namespace IClosable {
// Shares its name with IAsyncInfo::Close but not its position: 6 here, 10 there. It ends the use
// of the underlying resource at once, whereas Release merely gives up one reference and leaves the
// resource open while others hold the object.
inline constexpr int Close = 6;
}  // namespace IClosable
namespace ITypedEventHandler {
// Also a delegate, hence 3 again. The sender and the arguments are lent for the duration of the
// call, so a handler that keeps either one must take its own reference. The sender and argument
// types change the interface ID, not the slot.
inline constexpr int Invoke = 3;
}  // namespace ITypedEventHandler
namespace IVectorView {
// Takes an unsigned 32-bit index and writes one element of the vector's type. An index at or past
// get_Size fails with a bounds error. Elements that are interfaces or strings arrive owned by the
// caller.
inline constexpr int GetAt = 6;
inline constexpr int get_Size = 7;
// Reports through two outputs, the index and a found flag. The index means nothing unless the flag
// is set, because 0 is also a valid position.
inline constexpr int IndexOf = 8;
// Copies from a start index into the caller's array and reports how many elements were written,
// which can be fewer than the array holds. The remaining array entries must not be read as
// elements.
inline constexpr int GetMany = 9;
}  // namespace IVectorView
namespace IVector {
// The first two slots agree with IVectorView, but the tables part at 8, where GetView pushes
// IndexOf to 9. Mixing up the two interfaces would work for GetAt and get_Size and go wrong after
// that.
inline constexpr int GetAt = 6;
inline constexpr int get_Size = 7;
// Returns an IVectorView, so what comes back must be called with that interface's slots.
inline constexpr int GetView = 8;
inline constexpr int IndexOf = 9;
// Replaces an existing element and needs an index below the size. InsertAt, next in the table,
// also accepts an index equal to the size, which has the effect of Append.
inline constexpr int SetAt = 10;
inline constexpr int InsertAt = 11;
// Later elements move down by one, so a loop that removes by rising index would skip the element
// after each removal.
inline constexpr int RemoveAt = 12;
inline constexpr int Append = 13;
// Fails on an empty vector, since there is no last element to take away.
inline constexpr int RemoveAtEnd = 14;
inline constexpr int Clear = 15;
// Same contract as IVectorView::GetMany, but at 16 instead of 9, because the modifying methods
// come before it.
inline constexpr int GetMany = 16;
// Drops the old contents and stores the given array in one call, so the vector ends with exactly
// the passed number of elements.
inline constexpr int ReplaceAll = 17;
}  // namespace IVector
namespace IBuffer {
// Capacity is the allocated size and Length the part in use, with Length never above Capacity. The
// interface has no way to reach the bytes; that takes IBufferByteAccess on the same object.
inline constexpr int get_Capacity = 6;
inline constexpr int get_Length = 7;
// Must be called after filling a newly created buffer, whose length starts at 0: without it a
// consumer sees no data. For 20 bytes in a buffer of capacity 20, set 20; a value above the
// capacity is refused.
inline constexpr int put_Length = 8;
}  // namespace IBuffer
namespace IBufferFactory {
// Belongs to the activation factory of the buffer class, not to a buffer instance. Its argument is
// the capacity in bytes, and it leaves the length at 0.
inline constexpr int Create = 6;
}  // namespace IBufferFactory
namespace IBufferByteAccess {
// This is a classic COM interface based on IUnknown, so its one method sits at 3 rather than 6.
// The pointer it gives refers to the buffer's own memory: it is not freed by the caller and is
// valid only as long as the buffer object lives.
inline constexpr int Buffer = 3;
}  // namespace IBufferByteAccess
namespace IBluetoothLEAdvertisementWatcher {
// The first four getters report limits for the signal strength filter's timing. Each writes a time
// span counted in units of 100 nanoseconds, so one second reads as 10,000,000.
inline constexpr int get_MinSamplingInterval = 6;
inline constexpr int get_MaxSamplingInterval = 7;
inline constexpr int get_MinOutOfRangeTimeout = 8;
inline constexpr int get_MaxOutOfRangeTimeout = 9;
// Writes an abi::BluetoothLEAdvertisementWatcherStatus. DeviceWatcherStatus uses other numbers for
// the same words, so the two must not be compared with each other.
inline constexpr int get_Status = 10;
inline constexpr int get_ScanningMode = 11;
// Takes an abi::BluetoothLEScanningMode and is meant to be set before Start, since the mode
// belongs to the scan being started.
inline constexpr int put_ScanningMode = 12;
inline constexpr int get_SignalStrengthFilter = 13;
inline constexpr int put_SignalStrengthFilter = 14;
inline constexpr int get_AdvertisementFilter = 15;
inline constexpr int put_AdvertisementFilter = 16;
// Register the Received and Stopped handlers before this call; otherwise early advertisements or a
// prompt abort can go unnoticed.
inline constexpr int Start = 17;
// The watcher passes through Stopping before it reaches Stopped, and the end is reported by the
// Stopped event. A return from Stop is therefore no proof that the last Received callback is over.
inline constexpr int Stop = 18;
// Writes a 64-bit registration token that has to be kept, because remove_Received takes that token
// and not the handler. The other add and remove pairs in these interfaces work the same way.
inline constexpr int add_Received = 19;
inline constexpr int remove_Received = 20;
// Fires for a requested stop and also when scanning ends because of an error, so a handler has to
// look at the status or the event's error to tell them apart.
inline constexpr int add_Stopped = 21;
inline constexpr int remove_Stopped = 22;
}  // namespace IBluetoothLEAdvertisementWatcher
namespace IBluetoothLEAdvertisementReceivedEventArgs {
// Writes a signed 16-bit number. Readings are normally negative, and one nearer to zero is
// stronger: -50 is a stronger signal than -90.
inline constexpr int get_RawSignalStrengthInDBm = 6;
// Writes a 64-bit integer with the 48-bit address in its low bits, so the top 16 bits are zero.
// The address alone does not say whether it is public or random.
inline constexpr int get_BluetoothAddress = 7;
// Writes an abi::BluetoothLEAdvertisementType. For the Extended value the connectable and
// scannable properties are not implied by the type and come from the second arguments interface.
inline constexpr int get_AdvertisementType = 8;
inline constexpr int get_Timestamp = 9;
// Returns the payload as an IBluetoothLEAdvertisement object. A reference to it must be released
// like other returned interfaces.
inline constexpr int get_Advertisement = 10;
}  // namespace IBluetoothLEAdvertisementReceivedEventArgs
namespace IBluetoothLEAdvertisementReceivedEventArgs2 {
// An additional interface of the same event object, with its numbering starting again at 6. It has
// to be obtained with QueryInterface, which can fail on a Windows release that predates it.
inline constexpr int get_BluetoothAddressType = 6;
// Writes a nullable boxed value, not a plain number. A null pointer means that the advertisement
// carried no transmit power, which differs from a reported power of 0.
inline constexpr int get_TransmitPowerLevelInDBm = 7;
// This and the remaining getters here write a Windows Runtime boolean, which is one byte. Reading
// it into a four-byte BOOL would leave three bytes unset.
inline constexpr int get_IsAnonymous = 8;
inline constexpr int get_IsConnectable = 9;
inline constexpr int get_IsScannable = 10;
inline constexpr int get_IsDirected = 11;
inline constexpr int get_IsScanResponse = 12;
}  // namespace IBluetoothLEAdvertisementReceivedEventArgs2
namespace IBluetoothLEAdvertisement {
// Another nullable boxed value: null means the advertisement had no flags section, while a present
// value of 0 means it had one with no bit set.
inline constexpr int get_Flags = 6;
inline constexpr int put_Flags = 7;
// An advertisement without a name yields an empty string, and an empty HSTRING is a null handle,
// so null is not an error here.
inline constexpr int get_LocalName = 8;
inline constexpr int put_LocalName = 9;
// This getter and the next two return IVector objects rather than IVectorView, so the IVector
// slots apply to their results.
inline constexpr int get_ServiceUuids = 10;
inline constexpr int get_ManufacturerData = 11;
inline constexpr int get_DataSections = 12;
// Takes the 16-bit company identifier and returns an IVectorView, unlike get_ManufacturerData. The
// view is empty when nothing matches, and one company can have more than one entry.
inline constexpr int GetManufacturerDataByCompanyId = 13;
// Takes the one-byte section type and returns the matching sections as an IVectorView, again
// possibly empty.
inline constexpr int GetSectionsByType = 14;
}  // namespace IBluetoothLEAdvertisement
namespace IBluetoothLEDeviceStatics {
// Static methods of a runtime class are ordinary methods on interfaces of its activation factory.
// These slots are therefore used on an object obtained for the class by name, not on a device.
inline constexpr int FromIdAsync = 6;
// Can complete successfully and still give a null device when Windows does not know the address,
// so the result needs a null check besides the status check.
inline constexpr int FromBluetoothAddressAsync = 7;
// Returns a filter string, not devices. The string goes to a device enumeration or a watcher, for
// instance the methods of IDeviceInformationStatics that take a filter.
inline constexpr int GetDeviceSelector = 8;
}  // namespace IBluetoothLEDeviceStatics
namespace IBluetoothLEDeviceStatics2 {
// Slots 6 to 11 are selector builders: they answer at once with a filter string and start no
// operation. The last method, at 12, is asynchronous and returns a device.
inline constexpr int GetDeviceSelectorFromPairingState = 6;
inline constexpr int GetDeviceSelectorFromConnectionStatus = 7;
inline constexpr int GetDeviceSelectorFromDeviceName = 8;
inline constexpr int GetDeviceSelectorFromBluetoothAddress = 9;
// Follows the address-only builder and adds a second argument, an abi::BluetoothAddressType.
// Calling slot 9 instead would silently ignore the type.
inline constexpr int GetDeviceSelectorFromBluetoothAddressWithBluetoothAddressType = 10;
inline constexpr int GetDeviceSelectorFromAppearance = 11;
// Takes the address and then its type. Random addresses are common among low-energy devices, and
// this form states the kind instead of leaving it to be worked out from the address.
inline constexpr int FromBluetoothAddressWithBluetoothAddressTypeAsync = 12;
}  // namespace IBluetoothLEDeviceStatics2
namespace IBluetoothLEDevice {
// Writes the device identifier as a string. The identifier object that a GATT session needs is a
// different one, from IBluetoothLEDevice4.
inline constexpr int get_DeviceId = 6;
inline constexpr int get_Name = 7;
// Answers directly with a view of services and carries no communication status. The asynchronous
// methods in IBluetoothLEDevice3 return a result object that does.
inline constexpr int get_GattServices = 8;
// Writes an abi::BluetoothConnectionStatus. Having a device object does not imply Connected: the
// object can exist while the link is down.
inline constexpr int get_ConnectionStatus = 9;
inline constexpr int get_BluetoothAddress = 10;
// Takes a service UUID by value, as a whole 16-byte GUID rather than a pointer in the declared
// signature.
inline constexpr int GetGattService = 11;
// The three events occupy adjacent pairs, each remove one above its add: 12 and 13, 14 and 15, 16
// and 17. A token has to go back to the partner of the method that issued it.
inline constexpr int add_NameChanged = 12;
inline constexpr int remove_NameChanged = 13;
// After this event, previously obtained services and characteristics can be out of date and should
// be fetched again.
inline constexpr int add_GattServicesChanged = 14;
inline constexpr int remove_GattServicesChanged = 15;
// The event itself does not carry the new state, so a handler reads get_ConnectionStatus from the
// sender. By then the state may have changed again.
inline constexpr int add_ConnectionStatusChanged = 16;
inline constexpr int remove_ConnectionStatusChanged = 17;
}  // namespace IBluetoothLEDevice
namespace IBluetoothLEDevice3 {
// Implemented by the same device object as IBluetoothLEDevice but with a table of its own. Slot 8
// shows the danger of mixing them: it is GetGattServicesAsync here and get_GattServices there.
inline constexpr int get_DeviceAccessInformation = 6;
inline constexpr int RequestAccessAsync = 7;
// The last four methods are two choices combined: all services or one UUID, with or without an
// explicit cache mode. That gives 8 for all, 9 for all with a mode, 10 for one UUID and 11 for one
// UUID with a mode. Each yields an IGattDeviceServicesResult.
inline constexpr int GetGattServicesAsync = 8;
inline constexpr int GetGattServicesWithCacheModeAsync = 9;
inline constexpr int GetGattServicesForUuidAsync = 10;
// The UUID comes first and the abi::BluetoothCacheMode second. Uncached asks the device itself, so
// the call can need a connection and take much longer than a cached lookup.
inline constexpr int GetGattServicesForUuidWithCacheModeAsync = 11;
}  // namespace IBluetoothLEDevice3
namespace IBluetoothLEDevice4 {
// Writes an identifier object, not an HSTRING like IBluetoothLEDevice::get_DeviceId.
// IGattSessionStatics::FromDeviceIdAsync takes this object.
inline constexpr int get_BluetoothDeviceId = 6;
}  // namespace IBluetoothLEDevice4
namespace IBluetoothDeviceStatics2 {
// These are statics of the classic Bluetooth device class. Slots 6 to 9 line up with
// IBluetoothLEDeviceStatics2, but 10 selects by class of device here and by address with type
// there, so the two sets cannot stand in for each other.
inline constexpr int GetDeviceSelectorFromPairingState = 6;
inline constexpr int GetDeviceSelectorFromConnectionStatus = 7;
inline constexpr int GetDeviceSelectorFromDeviceName = 8;
inline constexpr int GetDeviceSelectorFromBluetoothAddress = 9;
inline constexpr int GetDeviceSelectorFromClassOfDevice = 10;
}  // namespace IBluetoothDeviceStatics2
namespace IGattSessionStatics {
// Expects the identifier object from IBluetoothLEDevice4::get_BluetoothDeviceId; passing the
// device's string identifier would hand it a pointer of the wrong kind.
inline constexpr int FromDeviceIdAsync = 6;
}  // namespace IGattSessionStatics
namespace IGattSession {
// Despite the name it shares with the device interface, this writes an identifier object instead
// of a string.
inline constexpr int get_DeviceId = 6;
// Tells whether the connection can be maintained at all, so it is the check to make before
// put_MaintainConnection.
inline constexpr int get_CanMaintainConnection = 7;
// Setter at 8, getter at 9: the reverse of the usual order, in which the getter comes first, as
// with get_ScanningMode at 11 and put_ScanningMode at 12. Sorting these two to match the others
// would break both calls.
inline constexpr int put_MaintainConnection = 8;
inline constexpr int get_MaintainConnection = 9;
// Writes an unsigned 16-bit size that includes the protocol header. A write or notification spends
// 3 bytes on it, so the minimum size of 23 leaves 20 bytes of value.
inline constexpr int get_MaxPduSize = 10;
inline constexpr int get_SessionStatus = 11;
// The size is negotiated after connecting and can change during a session, so a value read once at
// the start may be too small later on.
inline constexpr int add_MaxPduSizeChanged = 12;
inline constexpr int remove_MaxPduSizeChanged = 13;
// The new state travels in the event arguments, and abi::GattSessionStatus names its values.
inline constexpr int add_SessionStatusChanged = 14;
inline constexpr int remove_SessionStatusChanged = 15;
}  // namespace IGattSession
namespace IGattDeviceServicesResult {
// Success of the asynchronous operation means only that this result object exists. The outcome of
// the exchange with the device is this abi::GattCommunicationStatus, and it has to be Success
// before the services are used.
inline constexpr int get_Status = 6;
// Writes a nullable boxed byte. It holds an error code when the status is ProtocolError and is
// null when the device reported no such error.
inline constexpr int get_ProtocolError = 7;
// Returns an IVectorView, which may be empty even on Success if the device has no matching
// service.
inline constexpr int get_Services = 8;
}  // namespace IGattDeviceServicesResult
namespace IGattDeviceService {
// Takes a characteristic UUID and answers directly with a view, so several characteristics with
// the same UUID can come back. The asynchronous counterparts are in IGattDeviceService3.
inline constexpr int GetCharacteristics = 6;
inline constexpr int GetIncludedServices = 7;
inline constexpr int get_DeviceId = 8;
inline constexpr int get_Uuid = 9;
// Writes the 16-bit handle that identifies the service on the device. It can tell apart two
// services with the same UUID.
inline constexpr int get_AttributeHandle = 10;
}  // namespace IGattDeviceService
namespace IGattDeviceService3 {
// Reached by querying the service object. Slots 6 to 10 mean something else in IGattDeviceService,
// for example 9 is get_Uuid there and RequestAccessAsync here.
inline constexpr int get_DeviceAccessInformation = 6;
// The session reached here is the one the service uses, so its size limit is the one that applies
// to writes to this service's characteristics.
inline constexpr int get_Session = 7;
inline constexpr int get_SharingMode = 8;
// Asks for permission to use the service and yields an access status. This is a different
// enumeration from GattCommunicationStatus and must not be compared with its values.
inline constexpr int RequestAccessAsync = 9;
// Takes an abi::GattSharingMode. Exclusive can be refused while someone else has the service open,
// and the open status that comes back must be checked as well as the HRESULT.
inline constexpr int OpenAsync = 10;
// Four methods in the same pattern as the service lookups on the device: all, all with a cache
// mode, one UUID, one UUID with a cache mode. The results are IGattCharacteristicsResult objects.
inline constexpr int GetCharacteristicsAsync = 11;
inline constexpr int GetCharacteristicsWithCacheModeAsync = 12;
inline constexpr int GetCharacteristicsForUuidAsync = 13;
inline constexpr int GetCharacteristicsForUuidWithCacheModeAsync = 14;
// Repeats the pattern four slots higher, so 11 corresponds to 15 and 14 to 18. Included services
// come back in an IGattDeviceServicesResult, not in the characteristics result.
inline constexpr int GetIncludedServicesAsync = 15;
inline constexpr int GetIncludedServicesWithCacheModeAsync = 16;
inline constexpr int GetIncludedServicesForUuidAsync = 17;
inline constexpr int GetIncludedServicesForUuidWithCacheModeAsync = 18;
}  // namespace IGattDeviceService3
namespace IGattCharacteristicsResult {
// Laid out like IGattDeviceServicesResult, with status, error and list at 6, 7 and 8, yet it is a
// separate interface with its own ID, so a query for one does not give the other.
inline constexpr int get_Status = 6;
inline constexpr int get_ProtocolError = 7;
// The view holds characteristic objects. Read get_Status first, because a failed exchange has no
// list worth using.
inline constexpr int get_Characteristics = 8;
}  // namespace IGattCharacteristicsResult
namespace IGattCharacteristic {
// Takes a descriptor UUID, so it looks up matching descriptors rather than listing all of them.
inline constexpr int GetDescriptors = 6;
// Writes an unsigned 32-bit mask of abi::GattCharacteristicProperties. Check it before choosing a
// write option or a subscription kind, since a characteristic need not support both.
inline constexpr int get_CharacteristicProperties = 7;
// This level belongs to GATT access and has its own enumeration. Its values are not those of
// abi::DevicePairingProtectionLevel.
inline constexpr int get_ProtectionLevel = 8;
inline constexpr int put_ProtectionLevel = 9;
inline constexpr int get_UserDescription = 10;
inline constexpr int get_Uuid = 11;
// The handle tells characteristics with equal UUIDs apart, which get_Uuid cannot do.
inline constexpr int get_AttributeHandle = 12;
inline constexpr int get_PresentationFormats = 13;
// Yields a result object with a status and a buffer, not the bytes themselves. The next slot is
// the same read with a cache mode; Uncached is needed when the device's current value matters.
inline constexpr int ReadValueAsync = 14;
inline constexpr int ReadValueWithCacheModeAsync = 15;
// Takes an IBuffer and completes with a GattCommunicationStatus directly. GetResults therefore
// writes a 32-bit number, not an interface pointer, and there is nothing to release.
inline constexpr int WriteValueAsync = 16;
// The buffer comes first and the abi::GattWriteOption second. With WriteWithoutResponse, success
// does not show that the device accepted the value, as no acknowledgement is sent.
inline constexpr int WriteValueWithOptionAsync = 17;
inline constexpr int ReadClientCharacteristicConfigurationDescriptorAsync = 18;
// Takes an abi::GattClientCharacteristicConfigurationDescriptorValue and changes a setting on the
// device. Writing Notify or Indicate makes it start sending, and writing None makes it stop.
inline constexpr int WriteClientCharacteristicConfigurationDescriptorAsync = 19;
// Registers a local handler. The device sends nothing until its configuration descriptor is
// written too, and registering first avoids losing a value that arrives right after that write.
inline constexpr int add_ValueChanged = 20;
inline constexpr int remove_ValueChanged = 21;
}  // namespace IGattCharacteristic
namespace IGattValueChangedEventArgs {
// Writes an IBuffer, so get_Length gives the byte count and IBufferByteAccess the address of the
// data.
inline constexpr int get_CharacteristicValue = 6;
// Writes a time counted in units of 100 nanoseconds since the start of 1601, so it must be shifted
// before it is used as Unix time.
inline constexpr int get_Timestamp = 7;
}  // namespace IGattValueChangedEventArgs
namespace IDeviceInformationStatics {
// The public API overloads a few names, but a vtable has one position per overload. The suffixes
// added to the method names here keep those overloads apart.
inline constexpr int CreateFromIdAsync = 6;
// Adds a list of extra property names to fetch. A property that is not requested may be absent
// from get_Properties.
inline constexpr int CreateFromIdAsyncAdditionalProperties = 7;
// The find methods run as one operation and give a collection that is read through IVectorView.
// They deliver a finished snapshot, in contrast to a watcher.
inline constexpr int FindAllAsync = 8;
// Takes an abi::DeviceClass number where the next slot takes a filter string. Swapping 9 and 10
// would make a small integer be treated as a string handle.
inline constexpr int FindAllAsyncDeviceClass = 9;
inline constexpr int FindAllAsyncAqsFilter = 10;
inline constexpr int FindAllAsyncAqsFilterAndAdditionalProperties = 11;
// The watcher methods mirror the find methods four slots higher: 8 with 12, 9 with 13, 10 with 14
// and 11 with 15. They return at once with a watcher that is not running yet and needs
// IDeviceWatcher::Start.
inline constexpr int CreateWatcher = 12;
inline constexpr int CreateWatcherDeviceClass = 13;
inline constexpr int CreateWatcherAqsFilter = 14;
inline constexpr int CreateWatcherAqsFilterAndAdditionalProperties = 15;
}  // namespace IDeviceInformationStatics
namespace IDeviceInformationStatics2 {
// Turns a device class into the filter string that the filter-taking methods accept.
inline constexpr int GetAqsFilterFromDeviceClass = 6;
// This and the two methods after it take an abi::DeviceInformationKind as their last argument. The
// variants in IDeviceInformationStatics have no kind and look at device interfaces, so association
// endpoints need these.
inline constexpr int CreateFromIdAsyncWithKindAndAdditionalProperties = 7;
inline constexpr int FindAllAsyncWithKindAqsFilterAndAdditionalProperties = 8;
inline constexpr int CreateWatcherWithKindAqsFilterAndAdditionalProperties = 9;
}  // namespace IDeviceInformationStatics2
namespace IDeviceInformation {
// The identifier string is the key that ties events together: updates and removals from a watcher
// carry the same string.
inline constexpr int get_Id = 6;
inline constexpr int get_Name = 7;
inline constexpr int get_IsEnabled = 8;
inline constexpr int get_IsDefault = 9;
// May give a null object when no location is known, even though the call succeeds.
inline constexpr int get_EnclosureLocation = 10;
// Returns a map from property name to boxed value. A value can be null, so both a missing key and
// a null entry have to be expected.
inline constexpr int get_Properties = 11;
// Merges an IDeviceInformationUpdate into this object. Without it the object keeps the properties
// it had when it was enumerated.
inline constexpr int Update = 12;
inline constexpr int GetThumbnailAsync = 13;
inline constexpr int GetGlyphThumbnailAsync = 14;
}  // namespace IDeviceInformation
namespace IDeviceInformation2 {
// Writes an abi::DeviceInformationKind. An identifier makes sense together with its kind, so the
// kind has to be kept if the object is to be created again from its identifier.
inline constexpr int get_Kind = 6;
// The way into pairing: the returned object offers the basic interface and, through a query,
// IDeviceInformationPairing2 with custom pairing and unpairing.
inline constexpr int get_Pairing = 7;
}  // namespace IDeviceInformation2
namespace IDeviceInformationPairing {
// Both booleans are one byte and describe the moment the information was gathered. They can be out
// of date once a pairing or unpairing has finished.
inline constexpr int get_IsPaired = 6;
inline constexpr int get_CanPair = 7;
// Completes with an IDevicePairingResult, so a finished operation can still mean that the device
// is not paired. The next slot adds a minimum abi::DevicePairingProtectionLevel.
inline constexpr int PairAsync = 8;
inline constexpr int PairWithProtectionLevelAsync = 9;
}  // namespace IDeviceInformationPairing
namespace IDeviceInformationPairing2 {
inline constexpr int get_ProtectionLevel = 6;
// Gives the object whose PairAsync lets the program answer the pairing request itself through an
// event, instead of leaving that to Windows.
inline constexpr int get_Custom = 7;
inline constexpr int PairWithProtectionLevelAndSettingsAsync = 8;
// Completes with an IDeviceUnpairingResult, whose status uses a different enumeration from the
// pairing result.
inline constexpr int UnpairAsync = 9;
}  // namespace IDeviceInformationPairing2
namespace IDeviceInformationCustomPairing {
// Takes a mask of the abi::DevicePairingKinds the program can handle. For confirming and for
// supplying a PIN that is 0x1 | 0x4 = 0x5. The PairAsync of IDeviceInformationPairing sits at 8
// and takes no argument.
inline constexpr int PairAsync = 6;
inline constexpr int PairWithProtectionLevelAsync = 7;
inline constexpr int PairWithProtectionLevelAndSettingsAsync = 8;
// Must be called before one of the pairing methods. Pairing without a handler ends with
// RequiredHandlerNotRegistered, and the handler has to stay registered until the operation
// completes.
inline constexpr int add_PairingRequested = 9;
inline constexpr int remove_PairingRequested = 10;
}  // namespace IDeviceInformationCustomPairing
namespace IDevicePairingRequestedEventArgs {
inline constexpr int get_DeviceInformation = 6;
// Writes the one kind chosen for this request, out of those offered to PairAsync. It decides which
// of the two accept methods fits.
inline constexpr int get_PairingKind = 7;
// Holds a PIN for the kinds that display or compare one. When the program has to provide the PIN,
// the value comes from elsewhere and goes into AcceptWithPin.
inline constexpr int get_Pin = 8;
// Suits the confirming and displaying kinds. The handler has to accept before it returns unless it
// holds a deferral, because its return ends the chance to answer.
inline constexpr int Accept = 9;
inline constexpr int AcceptWithPin = 10;
// Lets the answer come after the handler has returned, for example once a user has typed a PIN.
// The deferral must be completed afterwards, or the pairing stays pending.
inline constexpr int GetDeferral = 11;
}  // namespace IDevicePairingRequestedEventArgs
namespace IDevicePairingResult {
// Writes an abi::DevicePairingResultStatus, where both Paired and AlreadyPaired mean that the
// device is paired now.
inline constexpr int get_Status = 6;
// Tells the level actually reached, which can differ from the minimum that was requested.
inline constexpr int get_ProtectionLevelUsed = 7;
}  // namespace IDevicePairingResult
namespace IDeviceUnpairingResult {
// Same position as in IDevicePairingResult but another enumeration: 3 means AccessDenied here and
// AlreadyPaired there.
inline constexpr int get_Status = 6;
}  // namespace IDeviceUnpairingResult
namespace IDeviceInformationUpdate {
// Matches IDeviceInformation::get_Id of the device concerned, so a list of known devices can be
// searched with it.
inline constexpr int get_Id = 6;
// Contains the changed properties rather than the full set, so it has to be merged into the known
// device, not put in its place.
inline constexpr int get_Properties = 7;
}  // namespace IDeviceInformationUpdate
namespace IDeviceWatcher {
// Five events take ten slots, each remove directly above its add, from 6 and 7 up to 14 and 15.
// Added delivers full device information, while Updated and Removed deliver an
// IDeviceInformationUpdate.
inline constexpr int add_Added = 6;
inline constexpr int remove_Added = 7;
inline constexpr int add_Updated = 8;
inline constexpr int remove_Updated = 9;
inline constexpr int add_Removed = 10;
inline constexpr int remove_Removed = 11;
// Marks the end of the initial listing, not of watching: devices can still be added, updated and
// removed afterwards.
inline constexpr int add_EnumerationCompleted = 12;
inline constexpr int remove_EnumerationCompleted = 13;
inline constexpr int add_Stopped = 14;
inline constexpr int remove_Stopped = 15;
inline constexpr int get_Status = 16;
// Start and Stop have the same numbers as in the advertisement watcher, 17 and 18, which is chance
// and not a shared interface. A watcher can be started from Created, Stopped or Aborted; in the
// other states the call fails.
inline constexpr int Start = 17;
// Returns before the watcher has come to rest. Wait for the Stopped event before starting again,
// as Start is refused during Stopping.
inline constexpr int Stop = 18;
}  // namespace IDeviceWatcher
}  // namespace slot

namespace abi {
namespace AsyncStatus {
// The one state that is not final. Waiting is over when the status is no longer 0, and each of the
// three other values then needs its own handling.
inline constexpr int32_t Started = 0;
inline constexpr int32_t Completed = 1;
inline constexpr int32_t Canceled = 2;
inline constexpr int32_t Error = 3;
}  // namespace AsyncStatus
namespace BluetoothLEScanningMode {
// Zero is Passive, so a zero-initialised variable means listening without sending scan requests.
// Active sends them and can therefore also bring in scan responses.
inline constexpr int32_t Passive = 0;
inline constexpr int32_t Active = 1;
inline constexpr int32_t None = 2;
}  // namespace BluetoothLEScanningMode
namespace BluetoothLEAdvertisementWatcherStatus {
// A new watcher starts here, and a normal run goes 0, 1, 2, 3.
inline constexpr int32_t Created = 0;
inline constexpr int32_t Started = 1;
inline constexpr int32_t Stopping = 2;
inline constexpr int32_t Stopped = 3;
// Reached when scanning ends through an error, such as the radio being off. Code that waits for 3
// alone would miss it.
inline constexpr int32_t Aborted = 4;
}  // namespace BluetoothLEAdvertisementWatcherStatus
namespace BluetoothLEAdvertisementType {
// The first four values describe legacy advertisements by whether they accept connections or scan
// requests, so 0 and 1 are the connectable ones among them.
inline constexpr int32_t ConnectableUndirected = 0;
inline constexpr int32_t ConnectableDirected = 1;
inline constexpr int32_t ScannableUndirected = 2;
inline constexpr int32_t NonConnectableUndirected = 3;
// Not an advertisement on its own but the answer to a scan request. It often carries data the
// advertisement lacked, so the two have to be combined by address.
inline constexpr int32_t ScanResponse = 4;
inline constexpr int32_t Extended = 5;
}  // namespace BluetoothLEAdvertisementType
namespace BluetoothAddressType {
// Zero means Public, so an address type left at its default makes a definite statement.
// Unspecified, at 2, is the value for a type that is not known.
inline constexpr int32_t Public = 0;
inline constexpr int32_t Random = 1;
inline constexpr int32_t Unspecified = 2;
}  // namespace BluetoothAddressType
namespace BluetoothCacheMode {
// Cached permits an answer from what Windows has stored, which may be out of date. Uncached goes
// to the device and fails if it cannot be reached.
inline constexpr int32_t Cached = 0;
inline constexpr int32_t Uncached = 1;
}  // namespace BluetoothCacheMode
namespace BluetoothConnectionStatus {
inline constexpr int32_t Disconnected = 0;
inline constexpr int32_t Connected = 1;
}  // namespace BluetoothConnectionStatus
namespace GattCommunicationStatus {
// Zero is success as with an HRESULT, but the other values are small positive numbers. An HRESULT
// test would take 1, 2 and 3 for success, so compare with Success explicitly.
inline constexpr int32_t Success = 0;
inline constexpr int32_t Unreachable = 1;
// The device was reached and answered with an error; where a result object exists, its
// get_ProtocolError gives the code. Unreachable means that there was no answer at all.
inline constexpr int32_t ProtocolError = 2;
inline constexpr int32_t AccessDenied = 3;
}  // namespace GattCommunicationStatus
namespace GattCharacteristicProperties {
// Flags, hence unsigned and tested with a bit mask, not with equality. A characteristic that can
// be read and can notify reports 0x2 | 0x10 = 0x12, which equals neither constant.
inline constexpr uint32_t None = 0;
inline constexpr uint32_t Broadcast = 0x1;
inline constexpr uint32_t Read = 0x2;
// Separate from Write at 0x8, and a device may offer either or both. A mask of 0x4 alone calls for
// GattWriteOption::WriteWithoutResponse.
inline constexpr uint32_t WriteWithoutResponse = 0x4;
inline constexpr uint32_t Write = 0x8;
inline constexpr uint32_t Notify = 0x10;
inline constexpr uint32_t Indicate = 0x20;
inline constexpr uint32_t AuthenticatedSignedWrites = 0x40;
// The eight values up to 0x80 fill the property byte a characteristic declares. This bit says that
// further properties exist, which is where the next two values come from.
inline constexpr uint32_t ExtendedProperties = 0x80;
// Beyond the first byte, so a mask stored in 8 bits would lose this value and the next one.
inline constexpr uint32_t ReliableWrites = 0x100;
inline constexpr uint32_t WritableAuxiliaries = 0x200;
}  // namespace GattCharacteristicProperties
namespace GattClientCharacteristicConfigurationDescriptorValue {
// These are values to be written, not the property flags of the same name: Notify is 1 here and
// 0x10 in GattCharacteristicProperties, Indicate 2 against 0x20. Passing a property flag would
// write a wrong setting.
inline constexpr int32_t None = 0;
inline constexpr int32_t Notify = 1;
inline constexpr int32_t Indicate = 2;
}  // namespace GattClientCharacteristicConfigurationDescriptorValue
namespace GattWriteOption {
// The acknowledged write is 0, so a zero option is the slower but confirmed form.
inline constexpr int32_t WriteWithResponse = 0;
inline constexpr int32_t WriteWithoutResponse = 1;
}  // namespace GattWriteOption
namespace GattSessionStatus {
// Closed does not make the session object unusable; it can become Active again when the device
// reconnects.
inline constexpr int32_t Closed = 0;
inline constexpr int32_t Active = 1;
}  // namespace GattSessionStatus
namespace GattSharingMode {
// Exclusive keeps others out, and the two shared modes differ in whether writing is allowed along
// with reading.
inline constexpr int32_t Unspecified = 0;
inline constexpr int32_t Exclusive = 1;
inline constexpr int32_t SharedReadOnly = 2;
inline constexpr int32_t SharedReadAndWrite = 3;
}  // namespace GattSharingMode
namespace DeviceInformationKind {
// The kind decides what sort of object an identifier names, so an identifier obtained for one kind
// does not fit another.
inline constexpr int32_t Unknown = 0;
inline constexpr int32_t DeviceInterface = 1;
inline constexpr int32_t DeviceContainer = 2;
inline constexpr int32_t Device = 3;
inline constexpr int32_t DeviceInterfaceClass = 4;
// The kind used for devices reached over a protocol such as Bluetooth, including ones that are not
// paired yet. Device interfaces do not cover those.
inline constexpr int32_t AssociationEndpoint = 5;
inline constexpr int32_t AssociationEndpointContainer = 6;
inline constexpr int32_t AssociationEndpointService = 7;
inline constexpr int32_t DevicePanel = 8;
inline constexpr int32_t AssociationEndpointProtocol = 9;
}  // namespace DeviceInformationKind
namespace DeviceWatcherStatus {
// Similar to the advertisement watcher's states but with one more in the middle, which shifts the
// later values: Stopping is 3 here and 2 there, Aborted 5 against 4.
inline constexpr int32_t Created = 0;
inline constexpr int32_t Started = 1;
// The watcher is still running in this state. A test for running therefore has to accept both 1
// and 2.
inline constexpr int32_t EnumerationCompleted = 2;
inline constexpr int32_t Stopping = 3;
inline constexpr int32_t Stopped = 4;
inline constexpr int32_t Aborted = 5;
}  // namespace DeviceWatcherStatus
namespace DevicePairingKinds {
// A bit mask when offered to custom pairing, but a single bit when a request reports the chosen
// kind. None offers no kind at all.
inline constexpr uint32_t None = 0;
inline constexpr uint32_t ConfirmOnly = 0x1;
// The program shows the PIN and the user enters it on the other device; with ProvidePin the
// direction is reversed and the program must supply it.
inline constexpr uint32_t DisplayPin = 0x2;
inline constexpr uint32_t ProvidePin = 0x4;
// Both sides show a number and the user confirms that they are equal, so accepting without asking
// the user defeats the comparison.
inline constexpr uint32_t ConfirmPinMatch = 0x8;
inline constexpr uint32_t ProvidePasswordCredential = 0x10;
inline constexpr uint32_t ProvideAddress = 0x20;
}  // namespace DevicePairingKinds
namespace DevicePairingProtectionLevel {
// Zero leaves the choice to Windows and is not the same as None, which is 1 and asks for no
// protection.
inline constexpr int32_t Default = 0;
inline constexpr int32_t None = 1;
inline constexpr int32_t Encryption = 2;
inline constexpr int32_t EncryptionAndAuthentication = 3;
}  // namespace DevicePairingProtectionLevel
namespace DevicePairingResultStatus {
// Zero is the one value for a newly made pairing. Treating all others as failures would also
// reject AlreadyPaired, at 3, where the device is in fact paired.
inline constexpr int32_t Paired = 0;
inline constexpr int32_t NotReadyToPair = 1;
inline constexpr int32_t NotPaired = 2;
inline constexpr int32_t AlreadyPaired = 3;
inline constexpr int32_t ConnectionRejected = 4;
inline constexpr int32_t TooManyConnections = 5;
inline constexpr int32_t HardwareFailure = 6;
inline constexpr int32_t AuthenticationTimeout = 7;
inline constexpr int32_t AuthenticationNotAllowed = 8;
inline constexpr int32_t AuthenticationFailure = 9;
inline constexpr int32_t NoSupportedProfiles = 10;
// The device could pair, but not at the minimum level that was requested.
inline constexpr int32_t ProtectionLevelCouldNotBeMet = 11;
inline constexpr int32_t AccessDenied = 12;
inline constexpr int32_t InvalidCeremonyData = 13;
inline constexpr int32_t PairingCanceled = 14;
// Another pairing or unpairing is running for the device, so trying again later can succeed.
inline constexpr int32_t OperationAlreadyInProgress = 15;
// The result of starting custom pairing without a PairingRequested handler, which is a mistake in
// the order of calls and not a fault of the device.
inline constexpr int32_t RequiredHandlerNotRegistered = 16;
inline constexpr int32_t RejectedByHandler = 17;
inline constexpr int32_t RemoteDeviceHasAssociation = 18;
// The general failure, 19 here but 4 for unpairing, so a raw number cannot be explained without
// knowing which enumeration it came from.
inline constexpr int32_t Failed = 19;
}  // namespace DevicePairingResultStatus
namespace DeviceUnpairingResultStatus {
// Unpaired and AlreadyUnpaired, 0 and 1, both leave the device without a pairing, so code that
// only needs that state can accept either.
inline constexpr int32_t Unpaired = 0;
inline constexpr int32_t AlreadyUnpaired = 1;
inline constexpr int32_t OperationAlreadyInProgress = 2;
inline constexpr int32_t AccessDenied = 3;
inline constexpr int32_t Failed = 4;
}  // namespace DeviceUnpairingResultStatus
namespace DeviceClass {
// Zero applies no restriction, so an unset device class finds devices of all classes instead of
// none.
inline constexpr int32_t All = 0;
inline constexpr int32_t AudioCapture = 1;
inline constexpr int32_t AudioRender = 2;
inline constexpr int32_t PortableStorageDevice = 3;
inline constexpr int32_t VideoCapture = 4;
inline constexpr int32_t ImageScanner = 5;
inline constexpr int32_t Location = 6;
}  // namespace DeviceClass
}  // namespace abi

// One row of slotTable. The interface and method names are needed together as the key, because
// method names repeat: Close is 10 in IAsyncInfo and 6 in IClosable. Both pointers refer to string
// literals, so a row owns nothing and can be copied freely.
struct slotEntry {
  const char* interface;
  const char* method;
  int slot;
};
// One row of enumTable, again identified by two names, since words such as None and Failed occur
// in more than one enumeration with different values.
struct enumEntry {
  const char* enumeration;
  const char* name;
  // Signed 64-bit so that both underlying types fit unchanged: int32_t for the plain enumerations
  // and uint32_t for the flag masks.
  int64_t value;
};

// Rows follow the order of the declarations above, which makes a forgotten one easier to spot. The
// array takes its length from the rows, so adding one needs no count to be changed. The compiler
// checks the constant in the third column but not the two strings, so a row copied from its
// neighbour must have all three parts edited.
inline constexpr slotEntry slotTable[] = {
    {"IUnknown", "QueryInterface", slot::IUnknown::QueryInterface},
    {"IUnknown", "AddRef", slot::IUnknown::AddRef},
    {"IUnknown", "Release", slot::IUnknown::Release},
    {"IInspectable", "GetIids", slot::IInspectable::GetIids},
    {"IInspectable", "GetRuntimeClassName", slot::IInspectable::GetRuntimeClassName},
    {"IInspectable", "GetTrustLevel", slot::IInspectable::GetTrustLevel},
    {"IAsyncInfo", "get_Id", slot::IAsyncInfo::get_Id},
    {"IAsyncInfo", "get_Status", slot::IAsyncInfo::get_Status},
    {"IAsyncInfo", "get_ErrorCode", slot::IAsyncInfo::get_ErrorCode},
    {"IAsyncInfo", "Cancel", slot::IAsyncInfo::Cancel},
    {"IAsyncInfo", "Close", slot::IAsyncInfo::Close},
    {"IAsyncOperation", "put_Completed", slot::IAsyncOperation::put_Completed},
    {"IAsyncOperation", "get_Completed", slot::IAsyncOperation::get_Completed},
    {"IAsyncOperation", "GetResults", slot::IAsyncOperation::GetResults},
    {"AsyncOperationCompletedHandler", "Invoke", slot::AsyncOperationCompletedHandler::Invoke},
    {"IClosable", "Close", slot::IClosable::Close},
    {"ITypedEventHandler", "Invoke", slot::ITypedEventHandler::Invoke},
    {"IVectorView", "GetAt", slot::IVectorView::GetAt},
    {"IVectorView", "get_Size", slot::IVectorView::get_Size},
    {"IVectorView", "IndexOf", slot::IVectorView::IndexOf},
    {"IVectorView", "GetMany", slot::IVectorView::GetMany},
    {"IVector", "GetAt", slot::IVector::GetAt},
    {"IVector", "get_Size", slot::IVector::get_Size},
    {"IVector", "GetView", slot::IVector::GetView},
    {"IVector", "IndexOf", slot::IVector::IndexOf},
    {"IVector", "SetAt", slot::IVector::SetAt},
    {"IVector", "InsertAt", slot::IVector::InsertAt},
    {"IVector", "RemoveAt", slot::IVector::RemoveAt},
    {"IVector", "Append", slot::IVector::Append},
    {"IVector", "RemoveAtEnd", slot::IVector::RemoveAtEnd},
    {"IVector", "Clear", slot::IVector::Clear},
    {"IVector", "GetMany", slot::IVector::GetMany},
    {"IVector", "ReplaceAll", slot::IVector::ReplaceAll},
    {"IBuffer", "get_Capacity", slot::IBuffer::get_Capacity},
    {"IBuffer", "get_Length", slot::IBuffer::get_Length},
    {"IBuffer", "put_Length", slot::IBuffer::put_Length},
    {"IBufferFactory", "Create", slot::IBufferFactory::Create},
    {"IBufferByteAccess", "Buffer", slot::IBufferByteAccess::Buffer},
    {"IBluetoothLEAdvertisementWatcher", "get_MinSamplingInterval",
     slot::IBluetoothLEAdvertisementWatcher::get_MinSamplingInterval},
    {"IBluetoothLEAdvertisementWatcher", "get_MaxSamplingInterval",
     slot::IBluetoothLEAdvertisementWatcher::get_MaxSamplingInterval},
    {"IBluetoothLEAdvertisementWatcher", "get_MinOutOfRangeTimeout",
     slot::IBluetoothLEAdvertisementWatcher::get_MinOutOfRangeTimeout},
    {"IBluetoothLEAdvertisementWatcher", "get_MaxOutOfRangeTimeout",
     slot::IBluetoothLEAdvertisementWatcher::get_MaxOutOfRangeTimeout},
    {"IBluetoothLEAdvertisementWatcher", "get_Status", slot::IBluetoothLEAdvertisementWatcher::get_Status},
    {"IBluetoothLEAdvertisementWatcher", "get_ScanningMode", slot::IBluetoothLEAdvertisementWatcher::get_ScanningMode},
    {"IBluetoothLEAdvertisementWatcher", "put_ScanningMode", slot::IBluetoothLEAdvertisementWatcher::put_ScanningMode},
    {"IBluetoothLEAdvertisementWatcher", "get_SignalStrengthFilter",
     slot::IBluetoothLEAdvertisementWatcher::get_SignalStrengthFilter},
    {"IBluetoothLEAdvertisementWatcher", "put_SignalStrengthFilter",
     slot::IBluetoothLEAdvertisementWatcher::put_SignalStrengthFilter},
    {"IBluetoothLEAdvertisementWatcher", "get_AdvertisementFilter",
     slot::IBluetoothLEAdvertisementWatcher::get_AdvertisementFilter},
    {"IBluetoothLEAdvertisementWatcher", "put_AdvertisementFilter",
     slot::IBluetoothLEAdvertisementWatcher::put_AdvertisementFilter},
    {"IBluetoothLEAdvertisementWatcher", "Start", slot::IBluetoothLEAdvertisementWatcher::Start},
    {"IBluetoothLEAdvertisementWatcher", "Stop", slot::IBluetoothLEAdvertisementWatcher::Stop},
    {"IBluetoothLEAdvertisementWatcher", "add_Received", slot::IBluetoothLEAdvertisementWatcher::add_Received},
    {"IBluetoothLEAdvertisementWatcher", "remove_Received", slot::IBluetoothLEAdvertisementWatcher::remove_Received},
    {"IBluetoothLEAdvertisementWatcher", "add_Stopped", slot::IBluetoothLEAdvertisementWatcher::add_Stopped},
    {"IBluetoothLEAdvertisementWatcher", "remove_Stopped", slot::IBluetoothLEAdvertisementWatcher::remove_Stopped},
    {"IBluetoothLEAdvertisementReceivedEventArgs", "get_RawSignalStrengthInDBm",
     slot::IBluetoothLEAdvertisementReceivedEventArgs::get_RawSignalStrengthInDBm},
    {"IBluetoothLEAdvertisementReceivedEventArgs", "get_BluetoothAddress",
     slot::IBluetoothLEAdvertisementReceivedEventArgs::get_BluetoothAddress},
    {"IBluetoothLEAdvertisementReceivedEventArgs", "get_AdvertisementType",
     slot::IBluetoothLEAdvertisementReceivedEventArgs::get_AdvertisementType},
    {"IBluetoothLEAdvertisementReceivedEventArgs", "get_Timestamp",
     slot::IBluetoothLEAdvertisementReceivedEventArgs::get_Timestamp},
    {"IBluetoothLEAdvertisementReceivedEventArgs", "get_Advertisement",
     slot::IBluetoothLEAdvertisementReceivedEventArgs::get_Advertisement},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_BluetoothAddressType",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_BluetoothAddressType},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_TransmitPowerLevelInDBm",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_TransmitPowerLevelInDBm},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_IsAnonymous",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsAnonymous},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_IsConnectable",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsConnectable},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_IsScannable",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsScannable},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_IsDirected",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsDirected},
    {"IBluetoothLEAdvertisementReceivedEventArgs2", "get_IsScanResponse",
     slot::IBluetoothLEAdvertisementReceivedEventArgs2::get_IsScanResponse},
    {"IBluetoothLEAdvertisement", "get_Flags", slot::IBluetoothLEAdvertisement::get_Flags},
    {"IBluetoothLEAdvertisement", "put_Flags", slot::IBluetoothLEAdvertisement::put_Flags},
    {"IBluetoothLEAdvertisement", "get_LocalName", slot::IBluetoothLEAdvertisement::get_LocalName},
    {"IBluetoothLEAdvertisement", "put_LocalName", slot::IBluetoothLEAdvertisement::put_LocalName},
    {"IBluetoothLEAdvertisement", "get_ServiceUuids", slot::IBluetoothLEAdvertisement::get_ServiceUuids},
    {"IBluetoothLEAdvertisement", "get_ManufacturerData", slot::IBluetoothLEAdvertisement::get_ManufacturerData},
    {"IBluetoothLEAdvertisement", "get_DataSections", slot::IBluetoothLEAdvertisement::get_DataSections},
    {"IBluetoothLEAdvertisement", "GetManufacturerDataByCompanyId",
     slot::IBluetoothLEAdvertisement::GetManufacturerDataByCompanyId},
    {"IBluetoothLEAdvertisement", "GetSectionsByType", slot::IBluetoothLEAdvertisement::GetSectionsByType},
    {"IBluetoothLEDeviceStatics", "FromIdAsync", slot::IBluetoothLEDeviceStatics::FromIdAsync},
    {"IBluetoothLEDeviceStatics", "FromBluetoothAddressAsync",
     slot::IBluetoothLEDeviceStatics::FromBluetoothAddressAsync},
    {"IBluetoothLEDeviceStatics", "GetDeviceSelector", slot::IBluetoothLEDeviceStatics::GetDeviceSelector},
    {"IBluetoothLEDeviceStatics2", "GetDeviceSelectorFromPairingState",
     slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromPairingState},
    {"IBluetoothLEDeviceStatics2", "GetDeviceSelectorFromConnectionStatus",
     slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromConnectionStatus},
    {"IBluetoothLEDeviceStatics2", "GetDeviceSelectorFromDeviceName",
     slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromDeviceName},
    {"IBluetoothLEDeviceStatics2", "GetDeviceSelectorFromBluetoothAddress",
     slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromBluetoothAddress},
    {"IBluetoothLEDeviceStatics2", "GetDeviceSelectorFromBluetoothAddressWithBluetoothAddressType",
     slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromBluetoothAddressWithBluetoothAddressType},
    {"IBluetoothLEDeviceStatics2", "GetDeviceSelectorFromAppearance",
     slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromAppearance},
    {"IBluetoothLEDeviceStatics2", "FromBluetoothAddressWithBluetoothAddressTypeAsync",
     slot::IBluetoothLEDeviceStatics2::FromBluetoothAddressWithBluetoothAddressTypeAsync},
    {"IBluetoothLEDevice", "get_DeviceId", slot::IBluetoothLEDevice::get_DeviceId},
    {"IBluetoothLEDevice", "get_Name", slot::IBluetoothLEDevice::get_Name},
    {"IBluetoothLEDevice", "get_GattServices", slot::IBluetoothLEDevice::get_GattServices},
    {"IBluetoothLEDevice", "get_ConnectionStatus", slot::IBluetoothLEDevice::get_ConnectionStatus},
    {"IBluetoothLEDevice", "get_BluetoothAddress", slot::IBluetoothLEDevice::get_BluetoothAddress},
    {"IBluetoothLEDevice", "GetGattService", slot::IBluetoothLEDevice::GetGattService},
    {"IBluetoothLEDevice", "add_NameChanged", slot::IBluetoothLEDevice::add_NameChanged},
    {"IBluetoothLEDevice", "remove_NameChanged", slot::IBluetoothLEDevice::remove_NameChanged},
    {"IBluetoothLEDevice", "add_GattServicesChanged", slot::IBluetoothLEDevice::add_GattServicesChanged},
    {"IBluetoothLEDevice", "remove_GattServicesChanged", slot::IBluetoothLEDevice::remove_GattServicesChanged},
    {"IBluetoothLEDevice", "add_ConnectionStatusChanged", slot::IBluetoothLEDevice::add_ConnectionStatusChanged},
    {"IBluetoothLEDevice", "remove_ConnectionStatusChanged", slot::IBluetoothLEDevice::remove_ConnectionStatusChanged},
    {"IBluetoothLEDevice3", "get_DeviceAccessInformation", slot::IBluetoothLEDevice3::get_DeviceAccessInformation},
    {"IBluetoothLEDevice3", "RequestAccessAsync", slot::IBluetoothLEDevice3::RequestAccessAsync},
    {"IBluetoothLEDevice3", "GetGattServicesAsync", slot::IBluetoothLEDevice3::GetGattServicesAsync},
    {"IBluetoothLEDevice3", "GetGattServicesWithCacheModeAsync",
     slot::IBluetoothLEDevice3::GetGattServicesWithCacheModeAsync},
    {"IBluetoothLEDevice3", "GetGattServicesForUuidAsync", slot::IBluetoothLEDevice3::GetGattServicesForUuidAsync},
    {"IBluetoothLEDevice3", "GetGattServicesForUuidWithCacheModeAsync",
     slot::IBluetoothLEDevice3::GetGattServicesForUuidWithCacheModeAsync},
    {"IBluetoothLEDevice4", "get_BluetoothDeviceId", slot::IBluetoothLEDevice4::get_BluetoothDeviceId},
    {"IBluetoothDeviceStatics2", "GetDeviceSelectorFromPairingState",
     slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromPairingState},
    {"IBluetoothDeviceStatics2", "GetDeviceSelectorFromConnectionStatus",
     slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromConnectionStatus},
    {"IBluetoothDeviceStatics2", "GetDeviceSelectorFromDeviceName",
     slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromDeviceName},
    {"IBluetoothDeviceStatics2", "GetDeviceSelectorFromBluetoothAddress",
     slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromBluetoothAddress},
    {"IBluetoothDeviceStatics2", "GetDeviceSelectorFromClassOfDevice",
     slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromClassOfDevice},
    {"IGattSessionStatics", "FromDeviceIdAsync", slot::IGattSessionStatics::FromDeviceIdAsync},
    {"IGattSession", "get_DeviceId", slot::IGattSession::get_DeviceId},
    {"IGattSession", "get_CanMaintainConnection", slot::IGattSession::get_CanMaintainConnection},
    {"IGattSession", "put_MaintainConnection", slot::IGattSession::put_MaintainConnection},
    {"IGattSession", "get_MaintainConnection", slot::IGattSession::get_MaintainConnection},
    {"IGattSession", "get_MaxPduSize", slot::IGattSession::get_MaxPduSize},
    {"IGattSession", "get_SessionStatus", slot::IGattSession::get_SessionStatus},
    {"IGattSession", "add_MaxPduSizeChanged", slot::IGattSession::add_MaxPduSizeChanged},
    {"IGattSession", "remove_MaxPduSizeChanged", slot::IGattSession::remove_MaxPduSizeChanged},
    {"IGattSession", "add_SessionStatusChanged", slot::IGattSession::add_SessionStatusChanged},
    {"IGattSession", "remove_SessionStatusChanged", slot::IGattSession::remove_SessionStatusChanged},
    {"IGattDeviceServicesResult", "get_Status", slot::IGattDeviceServicesResult::get_Status},
    {"IGattDeviceServicesResult", "get_ProtocolError", slot::IGattDeviceServicesResult::get_ProtocolError},
    {"IGattDeviceServicesResult", "get_Services", slot::IGattDeviceServicesResult::get_Services},
    {"IGattDeviceService", "GetCharacteristics", slot::IGattDeviceService::GetCharacteristics},
    {"IGattDeviceService", "GetIncludedServices", slot::IGattDeviceService::GetIncludedServices},
    {"IGattDeviceService", "get_DeviceId", slot::IGattDeviceService::get_DeviceId},
    {"IGattDeviceService", "get_Uuid", slot::IGattDeviceService::get_Uuid},
    {"IGattDeviceService", "get_AttributeHandle", slot::IGattDeviceService::get_AttributeHandle},
    {"IGattDeviceService3", "get_DeviceAccessInformation", slot::IGattDeviceService3::get_DeviceAccessInformation},
    {"IGattDeviceService3", "get_Session", slot::IGattDeviceService3::get_Session},
    {"IGattDeviceService3", "get_SharingMode", slot::IGattDeviceService3::get_SharingMode},
    {"IGattDeviceService3", "RequestAccessAsync", slot::IGattDeviceService3::RequestAccessAsync},
    {"IGattDeviceService3", "OpenAsync", slot::IGattDeviceService3::OpenAsync},
    {"IGattDeviceService3", "GetCharacteristicsAsync", slot::IGattDeviceService3::GetCharacteristicsAsync},
    {"IGattDeviceService3", "GetCharacteristicsWithCacheModeAsync",
     slot::IGattDeviceService3::GetCharacteristicsWithCacheModeAsync},
    {"IGattDeviceService3", "GetCharacteristicsForUuidAsync",
     slot::IGattDeviceService3::GetCharacteristicsForUuidAsync},
    {"IGattDeviceService3", "GetCharacteristicsForUuidWithCacheModeAsync",
     slot::IGattDeviceService3::GetCharacteristicsForUuidWithCacheModeAsync},
    {"IGattDeviceService3", "GetIncludedServicesAsync", slot::IGattDeviceService3::GetIncludedServicesAsync},
    {"IGattDeviceService3", "GetIncludedServicesWithCacheModeAsync",
     slot::IGattDeviceService3::GetIncludedServicesWithCacheModeAsync},
    {"IGattDeviceService3", "GetIncludedServicesForUuidAsync",
     slot::IGattDeviceService3::GetIncludedServicesForUuidAsync},
    {"IGattDeviceService3", "GetIncludedServicesForUuidWithCacheModeAsync",
     slot::IGattDeviceService3::GetIncludedServicesForUuidWithCacheModeAsync},
    {"IGattCharacteristicsResult", "get_Status", slot::IGattCharacteristicsResult::get_Status},
    {"IGattCharacteristicsResult", "get_ProtocolError", slot::IGattCharacteristicsResult::get_ProtocolError},
    {"IGattCharacteristicsResult", "get_Characteristics", slot::IGattCharacteristicsResult::get_Characteristics},
    {"IGattCharacteristic", "GetDescriptors", slot::IGattCharacteristic::GetDescriptors},
    {"IGattCharacteristic", "get_CharacteristicProperties", slot::IGattCharacteristic::get_CharacteristicProperties},
    {"IGattCharacteristic", "get_ProtectionLevel", slot::IGattCharacteristic::get_ProtectionLevel},
    {"IGattCharacteristic", "put_ProtectionLevel", slot::IGattCharacteristic::put_ProtectionLevel},
    {"IGattCharacteristic", "get_UserDescription", slot::IGattCharacteristic::get_UserDescription},
    {"IGattCharacteristic", "get_Uuid", slot::IGattCharacteristic::get_Uuid},
    {"IGattCharacteristic", "get_AttributeHandle", slot::IGattCharacteristic::get_AttributeHandle},
    {"IGattCharacteristic", "get_PresentationFormats", slot::IGattCharacteristic::get_PresentationFormats},
    {"IGattCharacteristic", "ReadValueAsync", slot::IGattCharacteristic::ReadValueAsync},
    {"IGattCharacteristic", "ReadValueWithCacheModeAsync", slot::IGattCharacteristic::ReadValueWithCacheModeAsync},
    {"IGattCharacteristic", "WriteValueAsync", slot::IGattCharacteristic::WriteValueAsync},
    {"IGattCharacteristic", "WriteValueWithOptionAsync", slot::IGattCharacteristic::WriteValueWithOptionAsync},
    {"IGattCharacteristic", "ReadClientCharacteristicConfigurationDescriptorAsync",
     slot::IGattCharacteristic::ReadClientCharacteristicConfigurationDescriptorAsync},
    {"IGattCharacteristic", "WriteClientCharacteristicConfigurationDescriptorAsync",
     slot::IGattCharacteristic::WriteClientCharacteristicConfigurationDescriptorAsync},
    {"IGattCharacteristic", "add_ValueChanged", slot::IGattCharacteristic::add_ValueChanged},
    {"IGattCharacteristic", "remove_ValueChanged", slot::IGattCharacteristic::remove_ValueChanged},
    {"IGattValueChangedEventArgs", "get_CharacteristicValue",
     slot::IGattValueChangedEventArgs::get_CharacteristicValue},
    {"IGattValueChangedEventArgs", "get_Timestamp", slot::IGattValueChangedEventArgs::get_Timestamp},
    {"IDeviceInformationStatics", "CreateFromIdAsync", slot::IDeviceInformationStatics::CreateFromIdAsync},
    {"IDeviceInformationStatics", "CreateFromIdAsyncAdditionalProperties",
     slot::IDeviceInformationStatics::CreateFromIdAsyncAdditionalProperties},
    {"IDeviceInformationStatics", "FindAllAsync", slot::IDeviceInformationStatics::FindAllAsync},
    {"IDeviceInformationStatics", "FindAllAsyncDeviceClass", slot::IDeviceInformationStatics::FindAllAsyncDeviceClass},
    {"IDeviceInformationStatics", "FindAllAsyncAqsFilter", slot::IDeviceInformationStatics::FindAllAsyncAqsFilter},
    {"IDeviceInformationStatics", "FindAllAsyncAqsFilterAndAdditionalProperties",
     slot::IDeviceInformationStatics::FindAllAsyncAqsFilterAndAdditionalProperties},
    {"IDeviceInformationStatics", "CreateWatcher", slot::IDeviceInformationStatics::CreateWatcher},
    {"IDeviceInformationStatics", "CreateWatcherDeviceClass",
     slot::IDeviceInformationStatics::CreateWatcherDeviceClass},
    {"IDeviceInformationStatics", "CreateWatcherAqsFilter", slot::IDeviceInformationStatics::CreateWatcherAqsFilter},
    {"IDeviceInformationStatics", "CreateWatcherAqsFilterAndAdditionalProperties",
     slot::IDeviceInformationStatics::CreateWatcherAqsFilterAndAdditionalProperties},
    {"IDeviceInformationStatics2", "GetAqsFilterFromDeviceClass",
     slot::IDeviceInformationStatics2::GetAqsFilterFromDeviceClass},
    {"IDeviceInformationStatics2", "CreateFromIdAsyncWithKindAndAdditionalProperties",
     slot::IDeviceInformationStatics2::CreateFromIdAsyncWithKindAndAdditionalProperties},
    {"IDeviceInformationStatics2", "FindAllAsyncWithKindAqsFilterAndAdditionalProperties",
     slot::IDeviceInformationStatics2::FindAllAsyncWithKindAqsFilterAndAdditionalProperties},
    {"IDeviceInformationStatics2", "CreateWatcherWithKindAqsFilterAndAdditionalProperties",
     slot::IDeviceInformationStatics2::CreateWatcherWithKindAqsFilterAndAdditionalProperties},
    {"IDeviceInformation", "get_Id", slot::IDeviceInformation::get_Id},
    {"IDeviceInformation", "get_Name", slot::IDeviceInformation::get_Name},
    {"IDeviceInformation", "get_IsEnabled", slot::IDeviceInformation::get_IsEnabled},
    {"IDeviceInformation", "get_IsDefault", slot::IDeviceInformation::get_IsDefault},
    {"IDeviceInformation", "get_EnclosureLocation", slot::IDeviceInformation::get_EnclosureLocation},
    {"IDeviceInformation", "get_Properties", slot::IDeviceInformation::get_Properties},
    {"IDeviceInformation", "Update", slot::IDeviceInformation::Update},
    {"IDeviceInformation", "GetThumbnailAsync", slot::IDeviceInformation::GetThumbnailAsync},
    {"IDeviceInformation", "GetGlyphThumbnailAsync", slot::IDeviceInformation::GetGlyphThumbnailAsync},
    {"IDeviceInformation2", "get_Kind", slot::IDeviceInformation2::get_Kind},
    {"IDeviceInformation2", "get_Pairing", slot::IDeviceInformation2::get_Pairing},
    {"IDeviceInformationPairing", "get_IsPaired", slot::IDeviceInformationPairing::get_IsPaired},
    {"IDeviceInformationPairing", "get_CanPair", slot::IDeviceInformationPairing::get_CanPair},
    {"IDeviceInformationPairing", "PairAsync", slot::IDeviceInformationPairing::PairAsync},
    {"IDeviceInformationPairing", "PairWithProtectionLevelAsync",
     slot::IDeviceInformationPairing::PairWithProtectionLevelAsync},
    {"IDeviceInformationPairing2", "get_ProtectionLevel", slot::IDeviceInformationPairing2::get_ProtectionLevel},
    {"IDeviceInformationPairing2", "get_Custom", slot::IDeviceInformationPairing2::get_Custom},
    {"IDeviceInformationPairing2", "PairWithProtectionLevelAndSettingsAsync",
     slot::IDeviceInformationPairing2::PairWithProtectionLevelAndSettingsAsync},
    {"IDeviceInformationPairing2", "UnpairAsync", slot::IDeviceInformationPairing2::UnpairAsync},
    {"IDeviceInformationCustomPairing", "PairAsync", slot::IDeviceInformationCustomPairing::PairAsync},
    {"IDeviceInformationCustomPairing", "PairWithProtectionLevelAsync",
     slot::IDeviceInformationCustomPairing::PairWithProtectionLevelAsync},
    {"IDeviceInformationCustomPairing", "PairWithProtectionLevelAndSettingsAsync",
     slot::IDeviceInformationCustomPairing::PairWithProtectionLevelAndSettingsAsync},
    {"IDeviceInformationCustomPairing", "add_PairingRequested",
     slot::IDeviceInformationCustomPairing::add_PairingRequested},
    {"IDeviceInformationCustomPairing", "remove_PairingRequested",
     slot::IDeviceInformationCustomPairing::remove_PairingRequested},
    {"IDevicePairingRequestedEventArgs", "get_DeviceInformation",
     slot::IDevicePairingRequestedEventArgs::get_DeviceInformation},
    {"IDevicePairingRequestedEventArgs", "get_PairingKind", slot::IDevicePairingRequestedEventArgs::get_PairingKind},
    {"IDevicePairingRequestedEventArgs", "get_Pin", slot::IDevicePairingRequestedEventArgs::get_Pin},
    {"IDevicePairingRequestedEventArgs", "Accept", slot::IDevicePairingRequestedEventArgs::Accept},
    {"IDevicePairingRequestedEventArgs", "AcceptWithPin", slot::IDevicePairingRequestedEventArgs::AcceptWithPin},
    {"IDevicePairingRequestedEventArgs", "GetDeferral", slot::IDevicePairingRequestedEventArgs::GetDeferral},
    {"IDevicePairingResult", "get_Status", slot::IDevicePairingResult::get_Status},
    {"IDevicePairingResult", "get_ProtectionLevelUsed", slot::IDevicePairingResult::get_ProtectionLevelUsed},
    {"IDeviceUnpairingResult", "get_Status", slot::IDeviceUnpairingResult::get_Status},
    {"IDeviceInformationUpdate", "get_Id", slot::IDeviceInformationUpdate::get_Id},
    {"IDeviceInformationUpdate", "get_Properties", slot::IDeviceInformationUpdate::get_Properties},
    {"IDeviceWatcher", "add_Added", slot::IDeviceWatcher::add_Added},
    {"IDeviceWatcher", "remove_Added", slot::IDeviceWatcher::remove_Added},
    {"IDeviceWatcher", "add_Updated", slot::IDeviceWatcher::add_Updated},
    {"IDeviceWatcher", "remove_Updated", slot::IDeviceWatcher::remove_Updated},
    {"IDeviceWatcher", "add_Removed", slot::IDeviceWatcher::add_Removed},
    {"IDeviceWatcher", "remove_Removed", slot::IDeviceWatcher::remove_Removed},
    {"IDeviceWatcher", "add_EnumerationCompleted", slot::IDeviceWatcher::add_EnumerationCompleted},
    {"IDeviceWatcher", "remove_EnumerationCompleted", slot::IDeviceWatcher::remove_EnumerationCompleted},
    {"IDeviceWatcher", "add_Stopped", slot::IDeviceWatcher::add_Stopped},
    {"IDeviceWatcher", "remove_Stopped", slot::IDeviceWatcher::remove_Stopped},
    {"IDeviceWatcher", "get_Status", slot::IDeviceWatcher::get_Status},
    {"IDeviceWatcher", "Start", slot::IDeviceWatcher::Start},
    {"IDeviceWatcher", "Stop", slot::IDeviceWatcher::Stop},
};

// Built like slotTable, with each constant widened to int64_t. A missing row causes no compile
// error; the value is merely absent from the table, and a check that walks the rows cannot notice
// a wrong number for it.
inline constexpr enumEntry enumTable[] = {
    {"AsyncStatus", "Started", abi::AsyncStatus::Started},
    {"AsyncStatus", "Completed", abi::AsyncStatus::Completed},
    {"AsyncStatus", "Canceled", abi::AsyncStatus::Canceled},
    {"AsyncStatus", "Error", abi::AsyncStatus::Error},
    {"BluetoothLEScanningMode", "Passive", abi::BluetoothLEScanningMode::Passive},
    {"BluetoothLEScanningMode", "Active", abi::BluetoothLEScanningMode::Active},
    {"BluetoothLEScanningMode", "None", abi::BluetoothLEScanningMode::None},
    {"BluetoothLEAdvertisementWatcherStatus", "Created", abi::BluetoothLEAdvertisementWatcherStatus::Created},
    {"BluetoothLEAdvertisementWatcherStatus", "Started", abi::BluetoothLEAdvertisementWatcherStatus::Started},
    {"BluetoothLEAdvertisementWatcherStatus", "Stopping", abi::BluetoothLEAdvertisementWatcherStatus::Stopping},
    {"BluetoothLEAdvertisementWatcherStatus", "Stopped", abi::BluetoothLEAdvertisementWatcherStatus::Stopped},
    {"BluetoothLEAdvertisementWatcherStatus", "Aborted", abi::BluetoothLEAdvertisementWatcherStatus::Aborted},
    {"BluetoothLEAdvertisementType", "ConnectableUndirected", abi::BluetoothLEAdvertisementType::ConnectableUndirected},
    {"BluetoothLEAdvertisementType", "ConnectableDirected", abi::BluetoothLEAdvertisementType::ConnectableDirected},
    {"BluetoothLEAdvertisementType", "ScannableUndirected", abi::BluetoothLEAdvertisementType::ScannableUndirected},
    {"BluetoothLEAdvertisementType", "NonConnectableUndirected",
     abi::BluetoothLEAdvertisementType::NonConnectableUndirected},
    {"BluetoothLEAdvertisementType", "ScanResponse", abi::BluetoothLEAdvertisementType::ScanResponse},
    {"BluetoothLEAdvertisementType", "Extended", abi::BluetoothLEAdvertisementType::Extended},
    {"BluetoothAddressType", "Public", abi::BluetoothAddressType::Public},
    {"BluetoothAddressType", "Random", abi::BluetoothAddressType::Random},
    {"BluetoothAddressType", "Unspecified", abi::BluetoothAddressType::Unspecified},
    {"BluetoothCacheMode", "Cached", abi::BluetoothCacheMode::Cached},
    {"BluetoothCacheMode", "Uncached", abi::BluetoothCacheMode::Uncached},
    {"BluetoothConnectionStatus", "Disconnected", abi::BluetoothConnectionStatus::Disconnected},
    {"BluetoothConnectionStatus", "Connected", abi::BluetoothConnectionStatus::Connected},
    {"GattCommunicationStatus", "Success", abi::GattCommunicationStatus::Success},
    {"GattCommunicationStatus", "Unreachable", abi::GattCommunicationStatus::Unreachable},
    {"GattCommunicationStatus", "ProtocolError", abi::GattCommunicationStatus::ProtocolError},
    {"GattCommunicationStatus", "AccessDenied", abi::GattCommunicationStatus::AccessDenied},
    {"GattCharacteristicProperties", "None", abi::GattCharacteristicProperties::None},
    {"GattCharacteristicProperties", "Broadcast", abi::GattCharacteristicProperties::Broadcast},
    {"GattCharacteristicProperties", "Read", abi::GattCharacteristicProperties::Read},
    {"GattCharacteristicProperties", "WriteWithoutResponse", abi::GattCharacteristicProperties::WriteWithoutResponse},
    {"GattCharacteristicProperties", "Write", abi::GattCharacteristicProperties::Write},
    {"GattCharacteristicProperties", "Notify", abi::GattCharacteristicProperties::Notify},
    {"GattCharacteristicProperties", "Indicate", abi::GattCharacteristicProperties::Indicate},
    {"GattCharacteristicProperties", "AuthenticatedSignedWrites",
     abi::GattCharacteristicProperties::AuthenticatedSignedWrites},
    {"GattCharacteristicProperties", "ExtendedProperties", abi::GattCharacteristicProperties::ExtendedProperties},
    {"GattCharacteristicProperties", "ReliableWrites", abi::GattCharacteristicProperties::ReliableWrites},
    {"GattCharacteristicProperties", "WritableAuxiliaries", abi::GattCharacteristicProperties::WritableAuxiliaries},
    {"GattClientCharacteristicConfigurationDescriptorValue", "None",
     abi::GattClientCharacteristicConfigurationDescriptorValue::None},
    {"GattClientCharacteristicConfigurationDescriptorValue", "Notify",
     abi::GattClientCharacteristicConfigurationDescriptorValue::Notify},
    {"GattClientCharacteristicConfigurationDescriptorValue", "Indicate",
     abi::GattClientCharacteristicConfigurationDescriptorValue::Indicate},
    {"GattWriteOption", "WriteWithResponse", abi::GattWriteOption::WriteWithResponse},
    {"GattWriteOption", "WriteWithoutResponse", abi::GattWriteOption::WriteWithoutResponse},
    {"GattSessionStatus", "Closed", abi::GattSessionStatus::Closed},
    {"GattSessionStatus", "Active", abi::GattSessionStatus::Active},
    {"GattSharingMode", "Unspecified", abi::GattSharingMode::Unspecified},
    {"GattSharingMode", "Exclusive", abi::GattSharingMode::Exclusive},
    {"GattSharingMode", "SharedReadOnly", abi::GattSharingMode::SharedReadOnly},
    {"GattSharingMode", "SharedReadAndWrite", abi::GattSharingMode::SharedReadAndWrite},
    {"DeviceInformationKind", "Unknown", abi::DeviceInformationKind::Unknown},
    {"DeviceInformationKind", "DeviceInterface", abi::DeviceInformationKind::DeviceInterface},
    {"DeviceInformationKind", "DeviceContainer", abi::DeviceInformationKind::DeviceContainer},
    {"DeviceInformationKind", "Device", abi::DeviceInformationKind::Device},
    {"DeviceInformationKind", "DeviceInterfaceClass", abi::DeviceInformationKind::DeviceInterfaceClass},
    {"DeviceInformationKind", "AssociationEndpoint", abi::DeviceInformationKind::AssociationEndpoint},
    {"DeviceInformationKind", "AssociationEndpointContainer", abi::DeviceInformationKind::AssociationEndpointContainer},
    {"DeviceInformationKind", "AssociationEndpointService", abi::DeviceInformationKind::AssociationEndpointService},
    {"DeviceInformationKind", "DevicePanel", abi::DeviceInformationKind::DevicePanel},
    {"DeviceInformationKind", "AssociationEndpointProtocol", abi::DeviceInformationKind::AssociationEndpointProtocol},
    {"DeviceWatcherStatus", "Created", abi::DeviceWatcherStatus::Created},
    {"DeviceWatcherStatus", "Started", abi::DeviceWatcherStatus::Started},
    {"DeviceWatcherStatus", "EnumerationCompleted", abi::DeviceWatcherStatus::EnumerationCompleted},
    {"DeviceWatcherStatus", "Stopping", abi::DeviceWatcherStatus::Stopping},
    {"DeviceWatcherStatus", "Stopped", abi::DeviceWatcherStatus::Stopped},
    {"DeviceWatcherStatus", "Aborted", abi::DeviceWatcherStatus::Aborted},
    {"DevicePairingKinds", "None", abi::DevicePairingKinds::None},
    {"DevicePairingKinds", "ConfirmOnly", abi::DevicePairingKinds::ConfirmOnly},
    {"DevicePairingKinds", "DisplayPin", abi::DevicePairingKinds::DisplayPin},
    {"DevicePairingKinds", "ProvidePin", abi::DevicePairingKinds::ProvidePin},
    {"DevicePairingKinds", "ConfirmPinMatch", abi::DevicePairingKinds::ConfirmPinMatch},
    {"DevicePairingKinds", "ProvidePasswordCredential", abi::DevicePairingKinds::ProvidePasswordCredential},
    {"DevicePairingKinds", "ProvideAddress", abi::DevicePairingKinds::ProvideAddress},
    {"DevicePairingProtectionLevel", "Default", abi::DevicePairingProtectionLevel::Default},
    {"DevicePairingProtectionLevel", "None", abi::DevicePairingProtectionLevel::None},
    {"DevicePairingProtectionLevel", "Encryption", abi::DevicePairingProtectionLevel::Encryption},
    {"DevicePairingProtectionLevel", "EncryptionAndAuthentication",
     abi::DevicePairingProtectionLevel::EncryptionAndAuthentication},
    {"DevicePairingResultStatus", "Paired", abi::DevicePairingResultStatus::Paired},
    {"DevicePairingResultStatus", "NotReadyToPair", abi::DevicePairingResultStatus::NotReadyToPair},
    {"DevicePairingResultStatus", "NotPaired", abi::DevicePairingResultStatus::NotPaired},
    {"DevicePairingResultStatus", "AlreadyPaired", abi::DevicePairingResultStatus::AlreadyPaired},
    {"DevicePairingResultStatus", "ConnectionRejected", abi::DevicePairingResultStatus::ConnectionRejected},
    {"DevicePairingResultStatus", "TooManyConnections", abi::DevicePairingResultStatus::TooManyConnections},
    {"DevicePairingResultStatus", "HardwareFailure", abi::DevicePairingResultStatus::HardwareFailure},
    {"DevicePairingResultStatus", "AuthenticationTimeout", abi::DevicePairingResultStatus::AuthenticationTimeout},
    {"DevicePairingResultStatus", "AuthenticationNotAllowed", abi::DevicePairingResultStatus::AuthenticationNotAllowed},
    {"DevicePairingResultStatus", "AuthenticationFailure", abi::DevicePairingResultStatus::AuthenticationFailure},
    {"DevicePairingResultStatus", "NoSupportedProfiles", abi::DevicePairingResultStatus::NoSupportedProfiles},
    {"DevicePairingResultStatus", "ProtectionLevelCouldNotBeMet",
     abi::DevicePairingResultStatus::ProtectionLevelCouldNotBeMet},
    {"DevicePairingResultStatus", "AccessDenied", abi::DevicePairingResultStatus::AccessDenied},
    {"DevicePairingResultStatus", "InvalidCeremonyData", abi::DevicePairingResultStatus::InvalidCeremonyData},
    {"DevicePairingResultStatus", "PairingCanceled", abi::DevicePairingResultStatus::PairingCanceled},
    {"DevicePairingResultStatus", "OperationAlreadyInProgress",
     abi::DevicePairingResultStatus::OperationAlreadyInProgress},
    {"DevicePairingResultStatus", "RequiredHandlerNotRegistered",
     abi::DevicePairingResultStatus::RequiredHandlerNotRegistered},
    {"DevicePairingResultStatus", "RejectedByHandler", abi::DevicePairingResultStatus::RejectedByHandler},
    {"DevicePairingResultStatus", "RemoteDeviceHasAssociation",
     abi::DevicePairingResultStatus::RemoteDeviceHasAssociation},
    {"DevicePairingResultStatus", "Failed", abi::DevicePairingResultStatus::Failed},
    {"DeviceUnpairingResultStatus", "Unpaired", abi::DeviceUnpairingResultStatus::Unpaired},
    {"DeviceUnpairingResultStatus", "AlreadyUnpaired", abi::DeviceUnpairingResultStatus::AlreadyUnpaired},
    {"DeviceUnpairingResultStatus", "OperationAlreadyInProgress",
     abi::DeviceUnpairingResultStatus::OperationAlreadyInProgress},
    {"DeviceUnpairingResultStatus", "AccessDenied", abi::DeviceUnpairingResultStatus::AccessDenied},
    {"DeviceUnpairingResultStatus", "Failed", abi::DeviceUnpairingResultStatus::Failed},
    {"DeviceClass", "All", abi::DeviceClass::All},
    {"DeviceClass", "AudioCapture", abi::DeviceClass::AudioCapture},
    {"DeviceClass", "AudioRender", abi::DeviceClass::AudioRender},
    {"DeviceClass", "PortableStorageDevice", abi::DeviceClass::PortableStorageDevice},
    {"DeviceClass", "VideoCapture", abi::DeviceClass::VideoCapture},
    {"DeviceClass", "ImageScanner", abi::DeviceClass::ImageScanner},
    {"DeviceClass", "Location", abi::DeviceClass::Location},
};

}  // namespace tavo
